// Function calls: built-in functions, analytic OVER clauses, interval
// functions, UTL_RAW and DBMS_LOB members, stored functions.
#include "engine/sql/translate_p.h"

#include <map>

namespace vnsim {

namespace {

// The longest text a datetime format model gives, in bytes: each element at
// its widest (names of months and days in full), quoted text and punctuation
// as they stand.
uint32_t datetimeFormatWidth(const std::string &format)
{
    // The table is searched in order and the first match wins, so each longer element stands
    // before any element that begins it: SYYYY before YYYY, MONTH before MON, HH24 before HH, DDD
    // before DD before D.
    static const std::vector<std::pair<std::string, uint32_t>> elements = {
        {"SYYYY", 5}, {"SSSSS", 5}, {"MONTH", 9}, {"Y,YYY", 5}, {"A.M.", 4}, {"P.M.", 4}, {"A.D.", 4},
        {"B.C.", 4},  {"YYYY", 4},  {"IYYY", 4},  {"RRRR", 4},  {"HH24", 2},  {"HH12", 2}, {"YYY", 3},
        {"IYY", 3},   {"MON", 3},   {"DAY", 9},   {"DDD", 3},   {"SCC", 3},   {"TZH", 3},  {"TZM", 2},
        {"TZR", 32},  {"TZD", 5},   {"FF", 9},    {"YY", 2},    {"IY", 2},    {"RR", 2},   {"MM", 2},
        {"DD", 2},    {"DY", 3},    {"HH", 2},    {"MI", 2},    {"SS", 2},    {"AM", 2},   {"PM", 2},
        {"AD", 2},    {"BC", 2},    {"WW", 2},    {"IW", 2},    {"CC", 2},    {"RM", 4},   {"FM", 0},
        {"FX", 0},    {"Y", 1},     {"I", 1},     {"D", 1},     {"W", 1},     {"Q", 1},    {"J", 7}};
    // Upper-casing the model once lets every element match whatever its case.
    std::string f;
    for (char c : format)
        f += char(std::toupper(static_cast<unsigned char>(c)));
    uint32_t width = 0;
    for (size_t i = 0; i < f.size();) {
        // Quoted text counts one byte for each character between the quotes, and an unclosed quote
        // runs to the end of the model. For example 'DD "of" MON' gives 2 + 1 + 2 + 1 + 3 = 9.
        if (f[i] == '"') {
            const size_t close = f.find('"', i + 1);
            const size_t end = close == std::string::npos ? f.size() : close;
            width += uint32_t(end - i - 1);
            // Moving to one past the closing quote skips it. With no closing quote, end is the
            // model's size, so i passes the end and the loop stops.
            i = end + 1;
            continue;
        }
        // FF followed by a digit from 1 to 9 counts exactly that many digits: FF3 gives 3. FF with
        // no such digit falls through to the table, where it counts 9.
        if (f.compare(i, 2, "FF") == 0 && i + 2 < f.size() && f[i + 2] >= '1' && f[i + 2] <= '9') {
            width += uint32_t(f[i + 2] - '0');
            i += 3;
            continue;
        }
        bool matched = false;
        for (const auto &[element, w] : elements)
            if (f.compare(i, element.size(), element) == 0) {
                width += w;
                i += element.size();
                matched = true;
                break;
            }
        // A character that starts no element (a space, punctuation, a stray letter) counts one
        // byte.
        if (!matched) {
            ++width;
            ++i;
        }
    }
    // An empty model, or one made only of FM and FX, still gets a width of 1.
    return std::max<uint32_t>(width, 1);
}

// The length Oracle describes for a number's text without a format: its
// precision and two (sign and point), 40 for a NUMBER without one. The
// text itself may be longer (1/30 gives 41 characters, TM's fixed notation
// up to 64): a client sizes its define by its own character width.
uint32_t numberTextWidth(const ColType &t)
{
    // A NUMBER with no precision, and one with a scale of -127, gets 40. Otherwise the width is
    // the precision plus two: NUMBER(5,2) gives 7.
    if (t.type != type::Number || t.precision <= 0 || t.scale == -127)
        return 40;
    return uint32_t(t.precision + 2);
}

// TO_CHAR's result: as long as its format can make it (a number's format
// and its sign, a date's elements at their widest), a number's longest text
// without one, the argument's own length for character data.
ColType toCharType(const Expr &arg, const std::string *format)
{
    // A known character argument keeps its own size, at least 1, and any format is ignored.
    if (isCharacter(arg.t.type) && arg.known)
        return varcharType(std::max<uint32_t>(arg.t.size, 1));
    if (!arg.known)
        return varcharType();
    const bool datetime = isDatetime(arg.t);
    // With no literal format, a datetime gets 75 and a number gets numberTextWidth's length.
    if (!format)
        return varcharType(datetime ? 75 : numberTextWidth(arg.t));
    if (datetime)
        return varcharType(datetimeFormatWidth(*format));
    std::string f;
    for (char c : *format)
        f += char(std::toupper(static_cast<unsigned char>(c)));
    // A model holding RN anywhere gets a fixed 15.
    if (f.find("RN") != std::string::npos)
        return varcharType(15);
    // One more than the model: the place of the sign; the local and dual
    // currency take the room of the longest symbol (10), the ISO one 3, an
    // exponent may have three digits.
    const size_t fm = f.find("FM");
    // The model's own length less the two letters of FM, at least 1, plus one for the sign. For
    // example '999.99' gives 6 + 1 = 7, and 'FM999' gives 3 + 1 = 4.
    size_t width = std::max<size_t>(f.size() - (fm == std::string::npos ? 0 : 2), 1) + 1;
    // Each L or U already counted one byte as part of the model, so 9 more gives it 10. Each C
    // gets 2 more, for 3 in all. For example 'L999' gives 4 + 1 + 9 = 14.
    for (char c : f)
        width += c == 'L' || c == 'U' ? 9 : c == 'C' ? 2 : 0;
    // EEEE's four letters cover a two-digit exponent and its sign. The extra byte is for a third
    // digit.
    if (f.find("EEEE") != std::string::npos)
        ++width;
    return varcharType(uint32_t(width));
}

} // namespace

namespace {

// Oracle's name of a column type as ORA-00932 gives it; empty for a type
// whose name the value itself tells when the rows meet.
std::string windowKeyTypeName(const ColType &t)
{
    // parseRangeFrame uses this to name the key in its 932 errors. A datetime key gives empty, so
    // neither of its type checks fails for one.
    if (t.type == type::Number)
        return "NUMBER";
    if (t.type == type::BinaryFloat)
        return "BINARY_FLOAT";
    if (t.type == type::BinaryDouble)
        return "BINARY_DOUBLE";
    if (isCharacter(t.type))
        return "CHAR";
    if (t.type == type::Raw)
        return "BINARY";
    return "";
}

} // namespace

// Reads an OVER clause that allows no RANGE offset and nothing after its ORDER BY, and keeps only
// its SQL text. The ranking functions use it.
std::string Translator::Impl::parseOver(Scope &sc)
{
    return parseOverClause(sc, false, false).sql;
}

// Expects p just past the OVER keyword. framed lets a RANGE frame with an offset be turned into
// fields of the result. windowing allows tokens after the ORDER BY. Results: window holds the
// PARTITION BY and ORDER BY text, each ending in a space; partition holds only the PARTITION BY
// part; sql is the whole " OVER (...)" text.
Translator::Impl::OverClause Translator::Impl::parseOverClause(Scope &sc, bool framed, bool windowing)
{
    // The failure points at p - 1, the OVER keyword callers have already consumed. An OVER inside
    // an aggregate's argument fails the same way.
    if (!windowsAllowed || aggDepth > 0)
        failAt(p - 1, 30483);
    OverClause o;
    expectOp("(");
    if (acceptKw("PARTITION")) {
        expectKw("BY", 924);
        o.window += "PARTITION BY ";
        do {
            o.window += parseExpr(sc).sql;
            if (isOp(","))
                o.window += ", ";
        } while (acceptOp(","));
        o.window += " ";
    }
    // partition is taken before ORDER BY is added, so callers can build a count or frame over the
    // whole partition.
    o.partition = o.window;
    std::vector<std::pair<Expr, bool>> keys;
    if (acceptKw("ORDER")) {
        o.ordered = true;
        expectKw("BY", 924);
        // orderItems also fills keys, one entry per ORDER BY item, with its expression and a flag.
        // parseRangeFrame needs these.
        o.window += "ORDER BY " + orderItems(sc, nullptr, &keys) + " ";
    }
    // The ranking functions, LAG and LEAD take no windowing clause: the
    // grammar ends their OVER at its ORDER BY.
    if (!windowing && !isOp(")"))
        fail(907);
    std::string s = " OVER (" + o.window;
    // parseRangeFrame may rewind p to RANGE and leave the frame to the pass-through below.
    if (framed && isKw("RANGE"))
        parseRangeFrame(sc, o, keys);
    // When an offset frame was taken, its tokens are already consumed and s gets no frame text;
    // rangeFrameCall then supplies a frame of its own.
    if (!o.rangeOffset) {
        // Other frames pass through (ROWS/RANGE BETWEEN ... AND ...).
        int depth = 0;
        // Copies the frame's tokens as they stand, separated by spaces, up to the parenthesis that
        // closes the OVER. depth keeps a parenthesized bound expression from ending the copy
        // early.
        while (!atEnd() && !(depth == 0 && isOp(")"))) {
            if (isOp("("))
                ++depth;
            if (isOp(")"))
                --depth;
            s += cur().text + " ";
            ++p;
        }
    }
    expectOp(")");
    o.sql = s + ")";
    return o;
}

// Called with p at RANGE. There are two outcomes. Either p goes back to RANGE and o is untouched
// (a frame with no offset bound), or the whole frame is consumed and o's rangeOffset, key, low,
// high and flags are set for rangeFrameCall.
void Translator::Impl::parseRangeFrame(Scope &sc, OverClause &o, const std::vector<std::pair<Expr, bool>> &keys)
{
    enum Kind { UnboundedPreceding, UnboundedFollowing, CurrentRow, Preceding, Following };
    struct Bound {
        Kind kind = CurrentRow;
        Expr offset;
    };
    const size_t start = p;
    ++p; // RANGE
    // Reads one bound. UNBOUNDED must be followed by PRECEDING or FOLLOWING; anything else is an
    // offset expression followed by PRECEDING or FOLLOWING.
    const auto bound = [&]() {
        Bound b;
        if (acceptKw("UNBOUNDED")) {
            b.kind = acceptKw("PRECEDING") ? UnboundedPreceding : (expectKw("FOLLOWING", 905), UnboundedFollowing);
        } else if (acceptKw("CURRENT")) {
            expectKw("ROW", 905);
            b.kind = CurrentRow;
        } else {
            b.offset = parseExpr(sc);
            b.kind = acceptKw("PRECEDING") ? Preceding : (expectKw("FOLLOWING", 905), Following);
        }
        return b;
    };
    const auto hasOffset = [](const Bound &b) { return b.kind == Preceding || b.kind == Following; };
    // Only a bound that is an offset needs its expression parsed; a frame
    // with none goes back to pass through as it stands.
    const auto onlyFixed = [&]() {
        // Looks ahead with a cursor of its own, q, so p does not move whatever the answer.
        size_t q = p;
        const auto kw = [&](const char *w) { return isKeyword(t[q], w) ? (++q, true) : false; };
        const auto fixedBound = [&]() {
            return (kw("UNBOUNDED") && (kw("PRECEDING") || kw("FOLLOWING"))) || (kw("CURRENT") && kw("ROW"));
        };
        if (kw("BETWEEN"))
            return fixedBound() && kw("AND") && fixedBound();
        return fixedBound();
    };
    // Rewinding to start puts RANGE back, so the pass-through in parseOverClause copies the frame
    // keyword and all.
    if (onlyFixed()) {
        p = start;
        return;
    }
    Bound low, high;
    if (acceptKw("BETWEEN")) {
        low = bound();
        expectKw("AND", 905);
        high = bound();
    } else {
        low = bound();
        if (low.kind != Preceding)
            fail(30486);
    }
    // An offset counts from a sort key, so RANGE with an offset needs an ORDER BY.
    if (keys.empty())
        fail(30485);
    // RANGE counts the offset on one key; the bounds must not cross.
    if (keys.size() > 1 || low.kind == UnboundedFollowing || high.kind == UnboundedPreceding ||
        (low.kind == CurrentRow && high.kind == Preceding) ||
        (low.kind == Following && (high.kind == Preceding || high.kind == CurrentRow)))
        fail(30486);
    const Expr &key = keys[0].first;
    for (const Bound *b : {&low, &high}) {
        // Types are checked only for an offset bound, and only when both the offset's type and the
        // key's type are known.
        if (!hasOffset(*b) || !b->offset.known || !key.known)
            continue;
        const bool interval = b->offset.t.type == type::IntervalYM || b->offset.t.type == type::IntervalDS;
        const std::string keyName = windowKeyTypeName(key.t);
        // An interval offset on a number, binary, character or raw key fails with DATE and the
        // key's name. A non-interval offset on a character key fails with NUMBER and CHAR.
        if (interval && !keyName.empty())
            fail(932, {"DATE", keyName});
        if (!interval && keyName == "CHAR")
            fail(932, {"NUMBER", keyName});
    }
    // Each bound is packed into two bits: 0 for unbounded, 1 for the current row, 2 for preceding,
    // 3 for following.
    const auto code = [&](const Bound &b) {
        switch (b.kind) {
        case CurrentRow:
            return 1;
        case Preceding:
            return 2;
        case Following:
            return 3;
        default:
            return 0;
        }
    };
    o.rangeOffset = true;
    o.key = key.sql;
    // A bound with no offset passes the SQL text NULL, and its kind is carried in flags.
    o.low = hasOffset(low) ? low.offset.sql : "NULL";
    o.high = hasOffset(high) ? high.offset.sql : "NULL";
    // The low bound takes bits 0 and 1, the high bound bits 2 and 3, and 16 is added when the
    // first key's flag is set. For example, BETWEEN 5 PRECEDING AND 2 FOLLOWING with the flag
    // clear gives 2 | 3 << 2 = 14.
    o.flags = code(low) | code(high) << 2 | (keys[0].second ? 16 : 0);
}

// Bit 1 is DESC; bit 2 is nulls first, which defaults to the direction. DESC gives 3, DESC NULLS
// LAST gives 1, ASC NULLS FIRST gives 2, and a bare key gives 0.
int Translator::Impl::orderKeyFlags()
{
    const bool desc = acceptKw("DESC");
    if (!desc)
        acceptKw("ASC");
    bool nullsFirst = desc;
    if (acceptKw("NULLS")) {
        // After NULLS, anything but FIRST must be LAST.
        nullsFirst = acceptKw("FIRST");
        if (!nullsFirst)
            expectKw("LAST", 905);
    }
    return (desc ? 1 : 0) | (nullsFirst ? 2 : 0);
}

// RANK(x, ...) WITHIN GROUP (ORDER BY k, ...) and its kin: where a row of
// those values would rank among the group's rows, as an aggregate.
Expr Translator::Impl::hypotheticalRank(Scope &sc, const std::string &fname, size_t start)
{
    // The values of the hypothetical row are read in the surrounding context, not as row values.
    std::vector<std::string> values;
    do
        values.push_back(parseExpr(sc).sql);
    while (acceptOp(","));
    expectOp(")");
    expectKw("WITHIN", 3001);
    expectKw("GROUP", 905);
    expectOp("(");
    expectKw("ORDER", 924);
    expectKw("BY", 924);
    // The keys are the rows' own, as an aggregate's argument is.
    RefCollector keyRefs, *const outerCollect = collect;
    const int outerDepth = collectDepth;
    const bool outermost = aggDepth == 0;
    if (outermost) {
        collect = &keyRefs;
        collectDepth = 1;
    }
    // Raising aggDepth makes an OVER among the keys fail in parseOverClause.
    ++aggDepth;
    std::string flags, keys;
    size_t count = 0;
    do {
        keys += ", " + parseExpr(sc).sql;
        flags += ", " + std::to_string(orderKeyFlags());
        ++count;
    } while (acceptOp(","));
    --aggDepth;
    collect = outerCollect;
    collectDepth = outerDepth;
    expectOp(")");
    // There must be one key for each value. RANK(1, 2) WITHIN GROUP (ORDER BY a) fails at the
    // function's name.
    if (count != values.size())
        failAt(start, 909);
    // The hypothetical form is an aggregate only, so an OVER after it fails.
    if (isKw("OVER"))
        failAt(p, 3001);
    groupingSeen = true;
    // Only a top-level call marks the enclosing collector as aggregating.
    if (collect && aggDepth == 0)
        collect->aggregate = true;
    std::string lower = fname;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The call holds the count, then the values, then the flags, then the keys. RANK(5) WITHIN
    // GROUP (ORDER BY sal DESC) becomes vn_n(vn_hypo_rank(1, 5, 3, sal)), where the 3 is DESC with
    // nulls first.
    std::string call = "vn_hypo_" + lower + "(" + std::to_string(count);
    for (const std::string &v : values)
        call += ", " + v;
    call += flags + keys + ")";
    Expr e;
    // RANK and DENSE_RANK are wrapped in vn_n; PERCENT_RANK and CUME_DIST are returned as they
    // come.
    e.sql = fname == "RANK" || fname == "DENSE_RANK" ? "vn_n(" + call + ")" : call;
    e.t = numberType();
    e.known = true;
    e.name = exprName(start, p);
    return e;
}

// Expects p just past KEEP. It returns ", key, flags" for each key in order and sets last for
// DENSE_RANK LAST.
std::string Translator::Impl::keepKeys(Scope &sc, bool &last)
{
    expectOp("(");
    expectKw("DENSE_RANK", 905);
    last = acceptKw("LAST");
    if (!last)
        expectKw("FIRST", 905);
    expectKw("ORDER", 924);
    expectKw("BY", 924);
    std::string keys;
    do {
        const Expr k = parseExpr(sc);
        keys += ", " + k.sql + ", " + std::to_string(orderKeyFlags());
    } while (acceptOp(","));
    expectOp(")");
    return keys;
}

// The RANGE bounds travel as arguments, while the frame given to the window runs from the current
// row to the partition's end. SUM(x) OVER (ORDER BY d RANGE 3 PRECEDING) becomes
// vn_range_frame('SUM', 6, x, d, 3, NULL) OVER (ORDER BY d ROWS BETWEEN CURRENT ROW AND UNBOUNDED
// FOLLOWING).
std::string Translator::Impl::rangeFrameCall(const OverClause &o, const char *fn, const std::string &value)
{
    return "vn_range_frame('" + std::string(fn) + "', " + std::to_string(o.flags) + ", " + value + ", " + o.key +
           ", " + o.low + ", " + o.high + ") OVER (" + o.window + "ROWS BETWEEN CURRENT ROW AND UNBOUNDED FOLLOWING)";
}

// Expects p at the name, with start pointing at it. Qualified names go first to UTL_RAW and then
// to stored functions. Single names go, in order, to the special forms, the aggregates, the
// ranking and distribution functions, the other analytic ones, DECODE, TRIM, SYS_CONNECT_BY_PATH,
// CAST, EXTRACT and the functions() table, and an unknown name becomes a stored-function call.
Expr Translator::Impl::parseFunction(Scope &sc, const std::vector<std::string> &parts, size_t start)
{
    std::string fname = parts.back();
    if (parts.size() > 1) {
        if (auto e = utlRawFunction(sc, parts, start))
            return *e;
        return storedFunction(sc, parts, start);
    }
    // Each of these forms is taken only from the catalog version shown. Below it, the name falls
    // through to the paths that follow.
    if ((fname == "GROUPING" && cat.version() >= 80100) ||
        ((fname == "GROUPING_ID" || fname == "GROUP_ID") && cat.version() >= 90000))
        return groupingFunction(sc, fname, start);
    if ((fname == "TO_YMINTERVAL" || fname == "TO_DSINTERVAL" || fname == "NUMTOYMINTERVAL" ||
         fname == "NUMTODSINTERVAL") &&
        cat.version() >= 90000)
        return intervalFunction(sc, fname, start);
    if ((fname == "LOCALTIMESTAMP" || fname == "CURRENT_TIMESTAMP") && cat.version() >= 90000)
        return clockWithPrecision(fname, start);
    // From here on the opening parenthesis is consumed. Every fallback to storedFunction sets p
    // back to start + 1, that parenthesis, which storedFunction reads again.
    expectOp("(");
    Expr e;
    e.known = true;
    static const std::set<std::string> aggregates = {"COUNT",       "SUM",     "AVG",         "MIN",
                                                     "MAX",         "STDDEV",  "VARIANCE",    "STDDEV_POP",
                                                     "STDDEV_SAMP", "VAR_POP", "VAR_SAMP",    "MEDIAN",
                                                     "PERCENTILE_CONT", "PERCENTILE_DISC"};
    // The statistics' _POP and _SAMP forms came with 8i.
    const bool statistic = aggregates.count(fname) && (fname.rfind("STDDEV", 0) == 0 || fname.rfind("VAR", 0) == 0);
    const bool percentile = fname == "MEDIAN" || fname.rfind("PERCENTILE_", 0) == 0;
    // Below these versions the _POP and _SAMP statistics and the percentiles are read as calls of
    // stored functions of those names.
    if ((statistic && fname.find('_') != std::string::npos && cat.version() < 80100) ||
        (percentile && cat.version() < (fname == "MEDIAN" ? 100000 : 90000))) {
        p = start + 1;
        return storedFunction(sc, parts, start);
    }
    static const std::set<std::string> ranking = {"ROW_NUMBER", "RANK", "DENSE_RANK"};
    static const std::set<std::string> distribution = {"NTILE", "PERCENT_RANK", "CUME_DIST"};
    if (aggregates.count(fname)) {
        std::string inner;
        // UNIQUE means the same as DISTINCT; ALL is accepted and has no effect.
        bool distinct = acceptKw("DISTINCT") || acceptKw("UNIQUE");
        acceptKw("ALL");
        Expr arg;
        // An aggregate nested two levels deep fails; one level of nesting is allowed.
        if (aggDepth >= 2)
            failAt(start, 935);
        // Tells the outermost aggregate that its argument holds an aggregate, as in MAX(SUM(x)).
        if (aggDepth > 0)
            innerAggregateSeen = true;
        const bool outermost = aggDepth == 0;
        const bool innerBefore = innerAggregateSeen;
        RefCollector argRefs, *outerCollect = collect;
        const int outerCollectDepth = collectDepth;
        // For the outermost aggregate, the flag is cleared so only this argument's nesting is
        // seen, and the argument's column references go to argRefs. All three are put back once
        // the argument is read.
        if (outermost) {
            innerAggregateSeen = false;
            collect = &argRefs;
            collectDepth = 1;
        }
        const size_t argAt = p;
        ++aggDepth;
        // COUNT(*) leaves arg empty; the branches below then pass 1 in its place.
        if (fname == "COUNT" && acceptOp("*")) {
            inner = "*";
        } else {
            arg = parseExpr(sc);
            inner = (distinct ? "DISTINCT " : "") + arg.sql;
        }
        --aggDepth;
        const bool overAggregates = outermost && innerAggregateSeen;
        if (outermost) {
            collect = outerCollect;
            collectDepth = outerCollectDepth;
            innerAggregateSeen = innerBefore;
        }
        expectOp(")");
        // Reads the rows' own values after the argument, as it is read.
        const auto rowsOwn = [&](const auto &read) {
            RefCollector *const keptCollect = collect;
            const int keptDepth = collectDepth;
            if (outermost) {
                collect = &argRefs;
                collectDepth = 1;
            }
            ++aggDepth;
            read();
            --aggDepth;
            collect = keptCollect;
            collectDepth = keptDepth;
        };
        // KEEP (DENSE_RANK FIRST|LAST ORDER BY ...): the keys are the rows'.
        std::string keep;
        bool keepLast = false;
        // Before this version KEEP is not consumed. A statistic, a DISTINCT or a nested aggregate
        // with KEEP fails.
        if (isKw("KEEP") && cat.version() >= 90000) {
            ++p;
            rowsOwn([&] { keep = keepKeys(sc, keepLast); });
            if (statistic || distinct || overAggregates)
                failAt(start, 3001);
        }
        // PERCENTILE_CONT(p) WITHIN GROUP (ORDER BY x): x is the rows' own.
        Expr ranked = arg;
        bool rankedDesc = false;
        // MEDIAN has no WITHIN GROUP, so its ranked value stays the argument itself.
        if (percentile && fname != "MEDIAN") {
            expectKw("WITHIN", 3001);
            expectKw("GROUP", 905);
            expectOp("(");
            expectKw("ORDER", 924);
            expectKw("BY", 924);
            rowsOwn([&] { ranked = parseExpr(sc); });
            rankedDesc = acceptKw("DESC");
            if (!rankedDesc)
                acceptKw("ASC");
            // NULLS FIRST or LAST is checked for its form but not passed on.
            if (acceptKw("NULLS") && !acceptKw("FIRST"))
                expectKw("LAST", 905);
            expectOp(")");
        }
        if (percentile && (distinct || overAggregates))
            failAt(start, 3001);
        // A RANGE offset frame is read only for a plain aggregate without KEEP or a percentile.
        // With no OVER, the clause is empty and over is "".
        const OverClause oc =
            isKw("OVER") ? (++p, parseOverClause(sc, keep.empty() && !percentile)) : OverClause();
        // KEEP and the percentiles allow only PARTITION BY in their OVER.
        if ((!keep.empty() || percentile) && oc.ordered)
            failAt(start, 30487);
        const std::string &over = oc.sql;
        // An analytic function runs over the groups' rows: the columns its
        // argument names must be grouping expressions, as the select list's.
        if (outermost && !over.empty() && collect)
            collect->refs.insert(collect->refs.end(), argRefs.refs.begin(), argRefs.refs.end());
        // For a nested aggregate with no OVER, the inner aggregate's text goes to nestSink as
        // column vn$aN (vn$a1 for the first), and the outer aggregate reads vn$nest.vn$aN instead.
        // With no sink it fails with 935 in HAVING and with 3001 elsewhere; grouping sets and
        // offset frames also fail.
        if (overAggregates && over.empty()) {
            // Only the select list's aggregates may run over the groups.
            if (!nestSink)
                failAt(start, havingNow ? 935 : 3001);
            if (gsets || oc.rangeOffset)
                failAt(start, 3001);
            const std::string col = "vn$a" + std::to_string(nestSink->size() + 1);
            nestSink->push_back({arg.sql + " AS " + quoteIdent(col), std::move(argRefs), argAt});
            arg.sql = quoteIdent("vn$nest") + "." + quoteIdent(col);
            inner = (distinct ? "DISTINCT " : "") + arg.sql;
        }
        groupingSeen = true;
        analyticSeen = analyticSeen || !over.empty();
        // Only a top-level aggregate without OVER marks the enclosing collector as aggregating.
        if (collect && over.empty() && aggDepth == 0)
            collect->aggregate = true;
        // DISTINCT over a window: its whole partition only.
        if (distinct && !over.empty() && oc.ordered)
            failAt(start, 30487);
        // DISTINCT changes nothing for MIN and MAX over a window, so it is dropped from their
        // text.
        if (distinct && !over.empty() && (fname == "MIN" || fname == "MAX"))
            inner = arg.sql;
        // For example, a partition holding 1, 1, 2 and NULL gives a row with 1 an ascending rank
        // of 1 and a descending rank of 3, so 1 + 3 - 1 = 3. The NULL takes 1 off, leaving 2
        // distinct values.
        if (distinct && !over.empty() && fname == "COUNT") {
            // The values of the partition counted as ranks: the row's place
            // from either end spans them all (NULL, placed at an end, is
            // one more).
            const std::string &w = oc.partition;
            e.sql = "vn_n(dense_rank() OVER (" + w + "ORDER BY " + arg.sql + " ASC NULLS LAST) + dense_rank() OVER (" +
                    w + "ORDER BY " + arg.sql + " DESC NULLS FIRST) - 1 - max(CASE WHEN " + arg.sql +
                    " IS NULL THEN 1 ELSE 0 END) OVER (" + w + "))";
            e.t = numberType();
        } else if (percentile) {
            // The arguments are 1 for DISC or 0 for CONT, the fraction (0.5 as a number literal
            // for MEDIAN), the ranked value, and 1 for a descending order.
            e.sql = "vn_percentile(" + std::string(fname == "PERCENTILE_DISC" ? "1" : "0") + ", " +
                    (fname == "MEDIAN" ? blobLiteral(encodeNumber(Decimal::parse("0.5"))) : arg.sql) + ", " +
                    ranked.sql + ", " + (rankedDesc ? "1" : "0") + ")" + over;
            // PERCENTILE_DISC answers with one of the ranked values, so it takes their type; the
            // others are numbers.
            e.t = fname == "PERCENTILE_DISC" ? ranked.t : numberType();
            e.known = fname == "PERCENTILE_DISC" ? ranked.known : true;
        } else if (oc.rangeOffset) {
            // An offset frame allows no DISTINCT and no statistic. MIN and MAX keep the argument's
            // type, and the rest are numbers.
            if (distinct)
                fail(30487);
            if (statistic)
                failAt(start, 3001);
            e.sql = rangeFrameCall(oc, fname.c_str(), inner == "*" ? "1" : arg.sql);
            e.t = fname == "MIN" || fname == "MAX" ? arg.t : numberType();
            e.known = fname == "MIN" || fname == "MAX" ? arg.known : true;
        } else if (!keep.empty()) {
            // The earlier branches and checks leave only these five names here. The mode is the
            // kind times two, plus one for LAST: MAX ... KEEP (DENSE_RANK LAST ...) gives 3.
            static const std::map<std::string, int> kinds = {{"MIN", 0}, {"MAX", 1}, {"SUM", 2}, {"AVG", 3}, {"COUNT", 4}};
            const std::string call = "vn_keep(" + std::to_string(kinds.at(fname) * 2 + (keepLast ? 1 : 0)) + ", " +
                                     (inner == "*" ? std::string("1") : arg.sql) + keep + ")" + over;
            // COUNT with KEEP answers 0, not NULL, when vn_keep gives NULL.
            e.sql = fname == "COUNT" ? "vn_n(coalesce(" + call + ", 0))" : call;
            e.t = fname == "MIN" || fname == "MAX" ? arg.t : numberType();
            e.known = fname == "MIN" || fname == "MAX" ? arg.known : true;
        } else if (fname == "COUNT") {
            e.sql = "vn_n(count(" + inner + ")" + over + ")";
            e.t = numberType();
        } else if (fname == "SUM" || fname == "AVG") {
            e.sql = std::string(fname == "SUM" ? "vn_sum(" : "vn_avg(") + inner + ")" + over;
            e.t = numberType();
        } else if (statistic) {
            // The function is vn_ followed by the name in lower case, so STDDEV_POP becomes
            // vn_stddev_pop.
            std::string lower = fname;
            for (char &c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            e.sql = "vn_" + lower + "(" + inner + ")" + over;
            e.t = numberType();
            // A binary argument's statistic is of its type.
            if (arg.known && isBinaryType(arg.t)) {
                const bool single = arg.t.type == type::BinaryFloat;
                e.sql = std::string(single ? "vn_to_binary_float(" : "vn_to_binary_double(") + e.sql + ")";
                e.t = binaryType(single);
            }
        } else {
            // MIN and MAX take the argument's type and whether it is known.
            e.sql = std::string(fname == "MIN" ? "min(" : "max(") + inner + ")" + over;
            e.t = arg.t;
            e.known = arg.known;
        }
        e.name = exprName(start, p);
        return e;
    }
    // ROW_NUMBER, RANK and DENSE_RANK are always taken here; NTILE, PERCENT_RANK and CUME_DIST
    // only from the version shown. From 90000, a call other than NTILE with arguments is the
    // hypothetical aggregate.
    if (ranking.count(fname) || (distribution.count(fname) && cat.version() >= 80100)) {
        if (fname != "NTILE" && !isOp(")") && cat.version() >= 90000)
            return hypotheticalRank(sc, fname, start);
        groupingSeen = true;
        analyticSeen = true;
        Expr buckets;
        if (fname == "NTILE")
            buckets = parseExpr(sc);
        expectOp(")");
        // The analytic form needs OVER.
        if (!isKw("OVER"))
            fail(936);
        ++p;
        // These three read their OVER through parseOver, which allows nothing after ORDER BY and
        // does not require ORDER BY.
        if (fname == "ROW_NUMBER" || fname == "RANK" || fname == "DENSE_RANK") {
            e.sql = "vn_n(" +
                    std::string(fname == "ROW_NUMBER" ? "row_number()" : fname == "RANK" ? "rank()" : "dense_rank()") +
                    parseOver(sc) + ")";
        } else {
            const OverClause oc = parseOverClause(sc, false, false);
            // NTILE, PERCENT_RANK and CUME_DIST need an ORDER BY in their OVER.
            if (!oc.ordered)
                fail(30485);
            const std::string rows = "count(*) OVER (" + oc.partition + ")";
            if (fname == "NTILE") {
                // The count of buckets, truncated, for each partition.
                e.sql = "(CASE WHEN " + buckets.sql + " IS NULL THEN NULL ELSE vn_n(ntile(coalesce(vn_ntile_buckets(" +
                        buckets.sql + "), 1))" + oc.sql + ") END)";
            } else if (fname == "PERCENT_RANK") {
                // (rank - 1) / (rows - 1), with a one-row partition giving 0 and not a division by
                // zero. In five rows, rank 3 gives 2 / 4 = 0.5.
                e.sql = "(CASE WHEN " + rows + " = 1 THEN vn_n(0) ELSE vn_div(rank()" + oc.sql + " - 1, " + rows +
                        " - 1) END)";
            } else {
                // The rows up to the row's last peer, of the partition's.
                e.sql = "vn_div(count(*) OVER (" + oc.window + "RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW), " +
                        rows + ")";
            }
        }
        e.t = numberType();
        e.name = exprName(start, p);
        return e;
    }
    // The OVER clause may only partition; an ORDER BY in it fails.
    if (fname == "RATIO_TO_REPORT" && cat.version() >= 80100) {
        const Expr a = parseExpr(sc);
        expectOp(")");
        if (!acceptKw("OVER"))
            fail(936);
        analyticSeen = true;
        groupingSeen = true;
        const OverClause oc = parseOverClause(sc, false, false);
        if (oc.ordered)
            failAt(start, 30487);
        // A share of nothing (the partition's sum is zero) is none.
        e.sql = "vn_div(" + a.sql + ", vn_nullif(vn_sum(" + a.sql + ")" + oc.sql + ", " +
                blobLiteral(encodeNumber(Decimal())) + "))";
        e.t = numberType();
        e.name = exprName(start, p);
        return e;
    }
    if (fname == "LAG" || fname == "LEAD" || fname == "FIRST_VALUE" || fname == "LAST_VALUE") {
        Expr a = parseExpr(sc);
        // From this version IGNORE and RESPECT NULLS fail as a feature not provided.
        if ((isKw("IGNORE") || isKw("RESPECT")) && cat.version() >= 100000)
            fail(3001);
        std::string s = (fname == "LAG" ? "lag(" : fname == "LEAD" ? "lead(" : fname == "FIRST_VALUE" ? "first_value(" : "last_value(") + a.sql;
        const bool framed = fname == "FIRST_VALUE" || fname == "LAST_VALUE";
        bool more = false;
        if (acceptOp(",")) {
            // The offset must be a single number token and is copied as it stands. The default
            // after it may be any expression.
            if (cur().kind != Token::Number)
                fail(3001);
            s += ", " + t[p++].text;
            if (acceptOp(","))
                s += ", " + parseExpr(sc).sql;
            more = true;
        }
        expectOp(")");
        if (!acceptKw("OVER"))
            fail(936);
        analyticSeen = true;
        // Only FIRST_VALUE and LAST_VALUE allow a windowing clause. An offset RANGE frame is read
        // for them only when the call has one argument.
        const OverClause oc = parseOverClause(sc, framed && !more, framed);
        e.sql = oc.rangeOffset ? rangeFrameCall(oc, fname.c_str(), a.sql) : s + ")" + oc.sql;
        e.t = a.t;
        e.known = a.known;
        e.name = exprName(start, p);
        return e;
    }
    if (fname == "DECODE") {
        std::vector<Expr> args;
        do {
            args.push_back(parseExpr(sc));
        } while (acceptOp(","));
        expectOp(")");
        if (args.size() < 3)
            fail(938);
        // The result type is the first result's. When that is the literal NULL and there is a
        // second result, the second decides: DECODE(x, 1, NULL, 2, 'b') takes the type of 'b'.
        e.t = args[2].t;
        e.known = args[2].known;
        if (args[2].sql == "NULL" && args.size() > 4) {
            e.t = args[4].t;
            e.known = args[4].known;
        }
        // Every result takes the type of the first: a number or text.
        auto result = [&](const Expr &r) {
            if (!e.known || !r.known || r.sql == "NULL")
                return r.sql;
            if (isCharacter(e.t.type) && r.t.type != type::Clob && !isCharacter(r.t.type))
                return "vn_to_char(" + r.sql + ")";
            if (e.t.type == type::Number && isCharacter(r.t.type))
                return "vn_to_number(" + r.sql + ")";
            return r.sql;
        };
        std::string s = "CASE";
        size_t i = 1;
        // The arguments after the first go in pairs of search and result, and a leftover one is
        // the default. DECODE(x, 1, 'a', 2, 'b', 'z') gives WHEN for 1 and for 2, then ELSE 'z'.
        for (; i + 1 < args.size(); i += 2)
            s += " WHEN vn_deq(" + args[0].sql + ", " + args[i].sql + ") THEN " + result(args[i + 1]);
        if (i < args.size())
            s += " ELSE " + result(args[i]);
        e.sql = s + " END";
        if (e.t.type == type::Char)
            e.t.type = type::Varchar2;
        // Widens the result over every result at an even index and over a default, which exists
        // only when the argument count is even. NULL results are skipped.
        for (size_t r = 2; r < args.size(); r += 2)
            if (args[r].sql != "NULL")
                widenCharacter(e.t, args[r].t);
        if (args.size() % 2 == 0 && args.back().sql != "NULL")
            widenCharacter(e.t, args.back().t);
        e.name = exprName(start, p);
        return e;
    }
    if (fname == "TRIM") {
        // 0 trims both ends, 1 the start only, 2 the end only. The default set is a single space.
        int mode = 0;
        std::string set = sqlString(" ");
        if (acceptKw("LEADING"))
            mode = 1;
        else if (acceptKw("TRAILING"))
            mode = 2;
        else
            acceptKw("BOTH");
        Expr first;
        bool haveFirst = false;
        if (!isKw("FROM")) {
            first = parseExpr(sc);
            haveFirst = true;
        }
        // With FROM, the expression before it (if any) is the set, and the one after is the
        // source. Without FROM, a LEADING, TRAILING or BOTH keyword, or a missing source, fails.
        if (acceptKw("FROM")) {
            if (haveFirst)
                set = first.sql;
            first = parseExpr(sc);
        } else if (mode != 0 || !haveFirst) {
            fail(936);
        }
        expectOp(")");
        e.sql = "vn_trim(" + blobLiteral(encodeNumber(Decimal::fromInt(mode))) + ", " + set + ", " + first.sql + ")";
        e.t = varcharType();
        // A VARCHAR2 or CHAR source with a size keeps that size.
        if (first.known && (first.t.type == type::Varchar2 || first.t.type == type::Char) && first.t.size > 0)
            e.t = varcharType(first.t.size);
        e.name = exprName(start, p);
        return e;
    }
    if (fname == "SYS_CONNECT_BY_PATH" && cat.version() >= 90000) {
        // Allowed only while the hierarchy's final clause is being read. The arguments are read
        // with the clause set to Walk and then set back.
        if (!hier || hier->clause != Hier::Final)
            fail(976);
        hier->clause = Hier::Walk;
        Expr a = parseExpr(sc);
        expectOp(",");
        Expr sep = parseExpr(sc);
        expectOp(")");
        hier->clause = Hier::Final;
        // Each call adds a path, read as column vn$pN of the current hierarchy relation, where N
        // is its index. The first call reads vn$p0.
        hier->paths.emplace_back(a.sql, sep.sql);
        e.sql = quoteIdent(hier->cur()) + ".\"vn$p" + std::to_string(hier->paths.size() - 1) + "\"";
        e.t = varcharType();
        e.name = exprName(start, p);
        return e;
    }
    if (fname == "CAST") {
        Expr a = parseExpr(sc);
        expectKw("AS", 905);
        // parseTypeName moves p past the type name.
        ColType ct = parseTypeName(t, p);
        expectOp(")");
        e.sql = "vn_col(" + a.sql + ", " + sqlString(typeSpec(ct, "CAST")) + ")";
        e.t = ct;
        e.name = exprName(start, p);
        return e;
    }
    if (fname == "EXTRACT") {
        std::string field = name();
        expectKw("FROM", 923);
        Expr a = parseExpr(sc);
        expectOp(")");
        static const std::map<std::string, std::string> fmt = {
            {"YEAR", "YYYY"}, {"MONTH", "MM"}, {"DAY", "DD"},
            {"HOUR", "HH24"}, {"MINUTE", "MI"}, {"SECOND", "SS"}};
        const bool zoneField = field == "TIMEZONE_HOUR" || field == "TIMEZONE_MINUTE" ||
                               field == "TIMEZONE_REGION" || field == "TIMEZONE_ABBR";
        // Only the six listed fields and the four time zone fields are accepted.
        if (!fmt.count(field) && !zoneField)
            fail(907);
        if (a.known && isIntervalType(a.t.type)) {
            // A field the interval's kind lacks.
            if ((a.t.type == type::IntervalYM) != (field == "YEAR" || field == "MONTH"))
                failAt(start, 30076);
            e.sql = "vn_extract(" + sqlString(field) + ", " + a.sql + ")";
        } else if (zoneField || (a.known && a.t.type == type::TimestampTz)) {
            e.sql = "vn_extract(" + sqlString(field) + ", " + a.sql + ")";
        } else if (a.known && a.t.type == type::Date && (field == "HOUR" || field == "MINUTE" || field == "SECOND")) {
            // A DATE's fields are its year, month and day.
            failAt(start, 30076);
        } else if (field == "SECOND") {
            // The seconds keep their fraction.
            e.sql = "vn_extract(" + sqlString(field) + ", " + a.sql + ")";
        } else
            e.sql = "vn_to_number(vn_to_char(" + a.sql + ", " + sqlString(fmt.at(field)) + "))";
        e.t = field == "TIMEZONE_REGION" || field == "TIMEZONE_ABBR" ? varcharType(64) : numberType();
        e.name = exprName(start, p);
        return e;
    }
    // Unknown names, and names the version shown does not have yet, become stored-function calls
    // with p back at the opening parenthesis.
    auto it = functions().find(fname);
    // The floating-point types and their functions came with 10g.
    const bool newer = it != functions().end() && (it->second.ret == 6 || it->second.ret == 7) &&
                       cat.version() < 100000;
    const bool beforeLobs = fname == "TO_CLOB" && cat.version() < 80000;
    const bool beforeNational = fname == "TO_NCHAR" && cat.version() < 90000;
    if (it == functions().end() || newer || beforeLobs || beforeNational) {
        p = start + 1;
        return storedFunction(sc, parts, start);
    }
    std::vector<Expr> args;
    // The string literal an argument is, when it is one alone.
    std::vector<const std::string *> literals;
    if (!isOp(")")) {
        do {
            const size_t at = p;
            args.push_back(needValue(parseExpr(sc)));
            // Records the token's text when the argument was exactly one string token. TO_CHAR's
            // width uses it for the format.
            literals.push_back(p == at + 1 && t[at].kind == Token::String ? &t[at].text : nullptr);
        } while (acceptOp(","));
    }
    expectOp(")");
    const FnInfo &f = it->second;
    if (int(args.size()) < f.minArgs || int(args.size()) > f.maxArgs)
        failAt(start, 909);
    // NVL's second value takes the first one's type: a number, or text.
    if (fname == "NVL" && args[0].known && args[1].known && args[1].sql != "NULL") {
        if (args[0].t.type == type::Number && isCharacter(args[1].t.type))
            args[1].sql = "vn_to_number(" + args[1].sql + ")";
        else if (isCharacter(args[0].t.type) && (args[1].t.type == type::Number || isDateType(args[1].t)))
            args[1].sql = "vn_to_char(" + args[1].sql + ")";
    }
    std::string s = std::string(f.sql);
    const bool toChar = fname == "TO_CHAR" || fname == "TO_NCHAR";
    // A character function answers in its first argument's character set;
    // CONCAT in the national one when either part is national.
    const bool national = fname == "TO_NCHAR" || fname == "UNISTR" ||
                          (!toChar && !args.empty() && args[0].known && args[0].t.national) ||
                          (fname == "CONCAT" && args[1].known && args[1].t.national);
    // A client's SQL holds character values of up to 4000 bytes (of
    // AL16UTF16 for national text): padding, REPLACE and TRANSLATE are cut
    // there, CONCAT fails as || does. A LOB argument makes a LOB, which has
    // no such bound.
    const bool textLimit = tr.sqlTextLimits && !args.empty() && args[0].t.type != type::Clob &&
                           args[0].t.type != type::Blob;
    const bool cut = textLimit && (fname == "REPLACE" || fname == "TRANSLATE");
    // With text limits, LPAD and RPAD use their _sql or _nsql form, and CONCAT is replaced by its
    // _sql form even for a LOB part.
    if (textLimit && (fname == "LPAD" || fname == "RPAD"))
        s += national ? "_nsql" : "_sql";
    if (tr.sqlTextLimits && fname == "CONCAT")
        s = national ? "vn_nconcat_sql" : "vn_concat_sql";
    // A table entry whose SQL begins with X' is used as the whole expression, and the arguments
    // are dropped.
    if (s.rfind("X'", 0) == 0) {
        e.sql = s;
    } else {
        s += "(";
        for (size_t i = 0; i < args.size(); ++i)
            s += (i ? ", " : "") + args[i].sql;
        // FF alone shows as many digits as the timestamp's type keeps.
        if (toChar && args.size() >= 2 && args[0].known && args[0].t.scale > 0 &&
            (args[0].t.type == type::Timestamp || args[0].t.type == type::TimestampTz ||
             args[0].t.type == type::TimestampLtz))
            s += std::string(args.size() == 2 ? ", NULL" : "") + ", " + std::to_string(args[0].t.scale);
        e.sql = s + ")";
    }
    if (cut)
        e.sql = (national ? "vn_ntext_sql(" : "vn_text_sql(") + e.sql + ")";
    // ret selects the result type: 0 a number, 1 text, 2 a date, 3 the first argument's, 4 RAW or
    // BLOB, 5 the second argument's, 6 and 7 the binary types, 8 and 9 timestamps with 9 digits,
    // and 10 a number unless an argument is binary.
    switch (f.ret) {
    case 0:
        e.t = numberType();
        break;
    case 1:
        e.t = varcharType();
        if (fname == "EMPTY_CLOB" || fname == "TO_CLOB" || fname == "TO_NCLOB") {
            e.t.type = type::Clob;
            e.t.size = 4000;
        }
        if (toChar && !args.empty())
            e.t = toCharType(args[0], literals.size() > 1 ? literals[1] : nullptr);
        break;
    case 2:
        e.t = dateType();
        break;
    case 3:
        e.t = args.empty() ? varcharType() : args[0].t;
        e.known = !args.empty() && args[0].known;
        // TRUNC and ROUND of anything but a date give a number.
        if ((fname == "TRUNC" || fname == "ROUND") && !isDateType(e.t))
            e.t = numberType();
        // CHAR becomes VARCHAR2, except for NVL, which keeps CHAR.
        if (e.t.type == type::Char && fname != "NVL")
            e.t.type = type::Varchar2;
        break;
    case 4:
        e.t.type = fname == "EMPTY_BLOB" ? type::Blob : type::Raw;
        e.t.size = 2000;
        break;
    case 5:
        e.t = args[1].t;
        e.known = args[1].known;
        break;
    case 6:
    case 7:
        e.t = binaryType(f.ret == 6);
        break;
    case 8:
    case 9:
        e.t = timestampType(f.ret == 8 ? type::TimestampTz : type::Timestamp, 9);
        break;
    case 10: {
        e.t = numberType();
        const auto binary = [](const Expr &a) {
            return a.known && (a.t.type == type::BinaryFloat || a.t.type == type::BinaryDouble);
        };
        if (std::any_of(args.begin(), args.end(), binary))
            e.t = binaryType(fname == "SQRT" && args[0].t.type == type::BinaryFloat);
        break;
    }
    }
    // Case conversions keep the length of a character argument.
    if ((fname == "UPPER" || fname == "LOWER" || fname == "INITCAP") &&
        (args[0].t.type == type::Varchar2 || args[0].t.type == type::Char))
        e.t = args[0].t;
    // A part of a character value, or the value trimmed, is no longer than it.
    if ((fname == "SUBSTR" || fname == "SUBSTRB" || fname == "LTRIM" || fname == "RTRIM") && args[0].known &&
        (args[0].t.type == type::Varchar2 || args[0].t.type == type::Char) && args[0].t.size > 0) {
        // A national argument keeps its own type; other arguments give a VARCHAR2 of their size.
        e.t = args[0].t.national ? args[0].t : varcharType(args[0].t.size);
        e.t.type = type::Varchar2;
    }
    if (national && isCharacter(e.t.type) && !e.t.national)
        e.t = nationalType(e.t.charUsed ? e.t.charLength : std::min<uint32_t>(e.t.size, kNationalChars));
    e.name = exprName(start, p);
    return e;
}

// LOCALTIMESTAMP(p) and CURRENT_TIMESTAMP(p): the statement's moment with
// p digits of the fraction, rounded as a column of that precision keeps it.
Expr Translator::Impl::clockWithPrecision(const std::string &fname, size_t start)
{
    expectOp("(");
    const Token &k = t[p];
    // The precision must be a whole number literal from 0 to 9; anything else fails at that token.
    if (k.kind != Token::Number || !Decimal::parse(k.text).isInteger() || Decimal::parse(k.text).toInt64() < 0 ||
        Decimal::parse(k.text).toInt64() > 9)
        failAt(p, 30088);
    const int digits = int(Decimal::parse(k.text).toInt64());
    ++p;
    expectOp(")");
    Expr e;
    e.known = true;
    // CURRENT_TIMESTAMP(3), for example, gives a TIMESTAMP WITH TIME ZONE with 3 digits.
    e.t = timestampType(fname == "LOCALTIMESTAMP" ? type::Timestamp : type::TimestampTz, digits);
    e.sql = "vn_col(vn_current_timestamp(), " + sqlString(typeSpec(e.t, "CAST")) + ")";
    e.name = exprName(start, p);
    return e;
}

// Called with p at the qualifier that follows an expression already read. YEAR TO MONTH fails with
// 3001, and any qualifier other than DAY ... TO SECOND fails with 30089. Its leading and fraction
// precisions set the type.
Expr Translator::Impl::intervalExpression(const Expr &inner, size_t start)
{
    const size_t at = p;
    IntervalQualifier q = parseIntervalQualifier(t, p);
    if (q.first == IntervalField::Year && q.last == IntervalField::Month)
        failAt(at, 3001);
    if (q.first != IntervalField::Day || q.last != IntervalField::Second)
        failAt(at, 30089);
    const ColType ct = intervalType(false, q.lead, q.frac);
    Expr e;
    e.sql = "vn_ds_span(" + inner.sql + ", " + sqlString(typeSpec(ct, "INTERVAL")) + ")";
    e.t = ct;
    e.known = true;
    e.name = exprName(start, p);
    return e;
}

Expr Translator::Impl::intervalFunction(Scope &sc, const std::string &fname, size_t start)
{
    expectOp("(");
    std::vector<std::string> args;
    if (!isOp(")")) {
        do
            args.push_back(parseExpr(sc).sql);
        while (acceptOp(","));
    }
    expectOp(")");
    const bool numeric = fname.rfind("NUM", 0) == 0;
    // The NUM forms take exactly two arguments, the TO_ forms exactly one. NUMTODSINTERVAL(5,
    // 'HOUR') becomes vn_numtodsinterval(5, 'HOUR').
    if (args.size() != (numeric ? 2u : 1u))
        failAt(start, 909);
    std::string lower = fname;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    Expr e;
    e.sql = "vn_" + lower + "(" + args[0] + (numeric ? ", " + args[1] : "") + ")";
    // A name containing YM gives a year-to-month interval; the rest give day-to-second.
    e.t = intervalType(fname.find("YM") != std::string::npos);
    e.known = true;
    e.name = exprName(start, p);
    return e;
}

std::optional<Expr> Translator::Impl::utlRawFunction(Scope &sc, const std::vector<std::string> &parts, size_t start)
{
    // Only UTL_RAW.f and SYS.UTL_RAW.f are taken here.
    if (parts.size() > 3 || parts[parts.size() - 2] != "UTL_RAW" || (parts.size() == 3 && parts[0] != "SYS"))
        return std::nullopt;
    // Before version 70300, or when the catalog resolves a UTL_RAW of its own or a stored function
    // by these parts, the call is left to storedFunction.
    if (cat.version() < 70300 || cat.resolve(parts.size() == 3 ? "SYS" : "", "UTL_RAW") ||
        cat.sqlFunction(cat.currentSchema(), parts))
        return std::nullopt;
    auto m = utlRawMember(parts.back());
    if (!m)
        return std::nullopt;
    std::vector<std::string> args;
    // Parentheses are optional, and f() has no arguments.
    if (acceptOp("(") && !acceptOp(")")) {
        do
            args.push_back(parseExpr(sc).sql);
        while (acceptOp(","));
        expectOp(")");
    }
    if (int(args.size()) < m->minArgs || int(args.size()) > m->maxArgs)
        failAt(start, 909);
    Expr e;
    e.sql = m->sqlName + "(";
    for (size_t i = 0; i < args.size(); ++i)
        e.sql += (i ? ", " : "") + args[i];
    e.sql += ")";
    // A Number member gives a number, a Raw member RAW(2000), and any other a varchar.
    e.t = m->ret == type::Number ? numberType() : varcharType();
    if (m->ret == type::Raw) {
        e.t.type = type::Raw;
        e.t.size = 2000;
    }
    e.known = true;
    e.name = exprName(start, p);
    return e;
}

namespace {
// Functions of the server's SQL this engine does not compute, by the release
// that brought them: a call of one is an unimplemented feature, not a name
// the server would not know.
int serverFunctionSince(const std::string &name)
{
    static const std::map<std::string, int> since = {
        {"SOUNDEX", 70000}, {"VSIZE", 70000}, {"NLSSORT", 70000},
        {"NLS_INITCAP", 70000}, {"NLS_LOWER", 70000}, {"NLS_UPPER", 70000}, {"NEW_TIME", 70000},
        {"CONVERT", 70000}, {"ROWIDTOCHAR", 70000}, {"CHARTOROWID", 70000}, {"DUMP", 70000},
        {"SYS_GUID", 80100}, {"NANVL", 100000}, {"LNNVL", 100000},
        {"CORR", 80100}, {"COVAR_POP", 80100}, {"COVAR_SAMP", 80100}, {"REGR_SLOPE", 80100},
        {"REGR_INTERCEPT", 80100}, {"REGR_COUNT", 80100}, {"REGR_R2", 80100}, {"REGR_AVGX", 80100},
        {"REGR_AVGY", 80100}, {"REGR_SXX", 80100}, {"REGR_SYY", 80100}, {"REGR_SXY", 80100},
        {"WIDTH_BUCKET", 90000},
        {"BIN_TO_NUM", 90000}, {"COMPOSE", 90000}, {"DECOMPOSE", 90000}, {"XMLAGG", 90000},
        {"XMLELEMENT", 90000}, {"XMLFOREST", 90000}, {"XMLCONCAT", 90000}, {"SYS_XMLGEN", 90000},
        {"SYS_XMLAGG", 90000}, {"EXTRACTVALUE", 90000}, {"EXISTSNODE", 90000}, {"UPDATEXML", 90000},
        {"REGEXP_LIKE", 100000}, {"REGEXP_SUBSTR", 100000}, {"REGEXP_INSTR", 100000},
        {"REGEXP_REPLACE", 100000}, {"COLLECT", 100000}, {"STATS_MODE", 100000}, {"CORR_S", 100000},
        {"CORR_K", 100000}, {"STATS_BINOMIAL_TEST", 100000}, {"STATS_CROSSTAB", 100000},
        {"STATS_F_TEST", 100000}, {"STATS_KS_TEST", 100000}, {"STATS_MW_TEST", 100000},
        {"STATS_ONE_WAY_ANOVA", 100000}, {"STATS_T_TEST_ONE", 100000}, {"STATS_T_TEST_PAIRED", 100000},
        {"STATS_T_TEST_INDEP", 100000}, {"STATS_T_TEST_INDEPU", 100000}, {"STATS_WSR_TEST", 100000},
        {"CARDINALITY", 100000}, {"POWERMULTISET", 100000}, {"POWERMULTISET_BY_CARDINALITY", 100000},
        {"SCN_TO_TIMESTAMP", 100000}, {"TIMESTAMP_TO_SCN", 100000}, {"ORA_HASH", 100000},
        {"REGEXP_COUNT", 110000}, {"XMLCAST", 110000}, {"XMLQUERY", 110000},
    };
    const auto it = since.find(name);
    // Names not listed give 0, which storedFunction treats as not a server function.
    return it == since.end() ? 0 : it->second;
}
} // namespace

Expr Translator::Impl::storedFunction(Scope &sc, const std::vector<std::string> &parts, size_t start)
{
    // DBMS_LOB members come before the catalog's stored functions.
    if (auto e = lobPackageFunction(sc, parts, start))
        return *e;
    auto f = cat.sqlFunction(cat.currentSchema(), parts);
    if (!f) {
        // A listed name called with a parenthesis, at or past its version, fails as a feature not
        // provided, not as an unknown name.
        if (parts.size() == 1 && start + 1 < t.size() && t[start + 1].kind == Token::Op && t[start + 1].text == "(")
            if (const int since = serverFunctionSince(parts[0]); since && cat.version() >= since)
                failAt(start, 3001);
        // Resetting p makes the error point at the name.
        p = start;
        if (cat.version() < 90000)
            throw OraError(904, "ORA-00904: invalid column name", t[start].pos);
        std::string shown;
        for (size_t i = 0; i < parts.size(); ++i)
            shown += (i ? "." : "") + std::string("\"") + parts[i] + "\"";
        // The parts are shown quoted and joined by dots: PKG.FN shows as "PKG"."FN".
        fail(904, {shown});
    }
    // The function's key comes first, then the arguments. Parentheses are optional.
    std::string sql = std::string(f->deterministic ? "vn_calld(" : "vn_call(") + sqlString(f->key);
    if (acceptOp("(") && !acceptOp(")")) {
        do {
            // From 11g a stored function's parameters may be named in SQL,
            // which this server does not model; before, only positions are.
            if (tr.sqlTextLimits && isOp("=>", 1) && cat.version() >= 110000)
                failAt(p, 3001);
            sql += ", " + parseExpr(sc).sql;
        } while (acceptOp(","));
        expectOp(")");
    }
    Expr e;
    e.sql = sql + ")";
    e.t = f->ret;
    e.known = true;
    e.name = exprName(start, p);
    return e;
}

std::optional<Expr> Translator::Impl::lobPackageFunction(Scope &sc, const std::vector<std::string> &parts, size_t start)
{
    size_t n = parts.size();
    // Only DBMS_LOB.f and SYS.DBMS_LOB.f are taken; anything else returns nullopt to
    // storedFunction.
    if (n < 2 || n > 3 || parts[n - 2] != "DBMS_LOB" || (n == 3 && parts[0] != "SYS"))
        return std::nullopt;
    auto f = lobSqlFunction(parts[n - 1]);
    if (!f)
        return std::nullopt;
    Expr e;
    e.known = true;
    // A member with no SQL is a constant. It becomes a number literal, and any parentheses after
    // it are not read here.
    if (f->sql.empty()) {
        e.sql = blobLiteral(encodeNumber(Decimal::parse(f->constant)));
        e.t = numberType();
        e.name = exprName(start, p);
        return e;
    }
    std::vector<Expr> args;
    if (acceptOp("(") && !acceptOp(")")) {
        do {
            args.push_back(parseExpr(sc));
        } while (acceptOp(","));
        expectOp(")");
    }
    if (int(args.size()) < f->minArgs || int(args.size()) > f->maxArgs)
        failAt(start, 909);
    e.sql = f->sql + "(";
    for (size_t i = 0; i < args.size(); ++i)
        e.sql += (i ? ", " : "") + args[i].sql;
    e.sql += ")";
    // A non-text member answers a number. A text member answers RAW(2000) for a BLOB or RAW first
    // argument, and otherwise a varchar of 4000.
    if (!f->text) {
        e.t = numberType();
    } else if (args[0].t.type == type::Blob || args[0].t.type == type::Raw) {
        e.t.type = type::Raw;
        e.t.size = 2000;
    } else {
        e.t = varcharType();
        e.t.size = 4000;
    }
    e.name = exprName(start, p);
    return e;
}

} // namespace vnsim
