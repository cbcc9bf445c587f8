// A LOB's content held for piece-wise calls answers as the whole-content
// functions do over the same text: length, pieces at any offset, writes over,
// past and at the end, trims, and each change undone in turn.
#include "engine/sql/lobfunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lob_text {

using vnsim::LobText;

// A deterministic walk of positions and sizes.
struct Walk {
    uint32_t state = 12345;
    int64_t next(int64_t below)
    {
        state = state * 1103515245u + 12345u;
        return int64_t((state >> 8) % uint32_t(below));
    }
};

// Text of n characters of one to four UTF-8 bytes (a four-byte one is two
// units of a CLOB) or, for a BLOB, n bytes of every value.
std::string textOf(Walk &w, int64_t n, bool binary)
{
    static const char *chars[] = {"a", "\xC3\xA9", "\xE3\x81\x82", "\xF0\x9F\x98\x80", "z"};
    std::string out;
    for (int64_t i = 0; i < n; ++i)
        out += binary ? std::string(1, char(w.next(256))) : std::string(chars[w.next(5)]);
    return out;
}

void expectSame(LobText &held, const std::string &whole, bool binary, Walk &w)
{
    ASSERT_EQ(held.content(), whole);
    const int64_t units = vnsim::lobUnits(whole, binary);
    ASSERT_EQ(held.units(), units);
    const int64_t offsets[] = {1, 2, units, units + 1, 16384, 16385, 40000, 1 + w.next(units + 2)};
    const int64_t amounts[] = {1, 2, 3, 16383, 32767, 1 + w.next(40000)};
    for (int64_t offset : offsets)
        for (int64_t amount : amounts)
            ASSERT_EQ(held.slice(offset, amount), vnsim::lobSlice(whole, binary, offset, amount))
                << "offset " << offset << " amount " << amount;
}

class LobTextTest : public ::testing::TestWithParam<bool> {};

TEST_P(LobTextTest, AnswersAsTheWholeContentAndUndoesEachChange)
{
    const bool binary = GetParam();
    Walk w;
    std::string whole = textOf(w, 30000, binary);
    LobText held(whole, binary);
    std::vector<std::string> before;
    std::vector<LobText::Change> changes;
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int64_t units = vnsim::lobUnits(whole, binary);
        before.push_back(whole);
        switch (w.next(5)) {
        case 0: { // append
            const std::string data = textOf(w, 1 + w.next(9000), binary);
            changes.push_back(held.overwrite(units + 1, data));
            whole = vnsim::lobOverwrite(whole, binary, units + 1, data);
            break;
        }
        case 1: { // past the end, leaving a gap
            const std::string data = textOf(w, 1 + w.next(50), binary);
            const int64_t at = units + 2 + w.next(20000);
            changes.push_back(held.overwrite(at, data));
            whole = vnsim::lobOverwrite(whole, binary, at, data);
            break;
        }
        case 2: { // trim
            const int64_t to = w.next(units + 1);
            changes.push_back(held.trim(to));
            whole = vnsim::lobSlice(whole, binary, 1, to);
            break;
        }
        default: { // over the middle, in and across the steps of the index
            const std::string data = textOf(w, 1 + w.next(20000), binary);
            const int64_t at = 1 + w.next(units + 1);
            changes.push_back(held.overwrite(at, data));
            whole = vnsim::lobOverwrite(whole, binary, at, data);
            break;
        }
        }
        expectSame(held, whole, binary, w);
        if (HasFatalFailure())
            return;
    }
    // Undone newest first, each change gives back the content before it.
    while (!changes.empty()) {
        SCOPED_TRACE("undoing change " + std::to_string(changes.size()));
        held.undo(changes.back());
        changes.pop_back();
        expectSame(held, before.back(), binary, w);
        before.pop_back();
        if (HasFatalFailure())
            return;
    }
}

// The content as its stretches give it, one after another.
std::string joined(const LobText &held)
{
    std::string out;
    for (size_t k = 0; k < held.stretchCount(); ++k)
        out += held.stretch(k);
    return out;
}

// Changes at the edges of the stretches the content is held in (every
// 65,536 bytes): over an edge with as many bytes and with more or fewer
// (the rest moves across edges), trims and appends that end on an edge.
TEST_P(LobTextTest, ChangesAtAndAcrossTheEdgesOfItsStretches)
{
    const bool binary = GetParam();
    constexpr int64_t kEdge = 65536;
    // Single bytes, so that unit n is byte n - 1 until a change says else.
    const std::string whole(3 * kEdge + 100, binary ? '\x01' : 'a');
    const std::string wide = binary ? std::string(5, '\x02') : "\xE3\x81\x82\xE3\x81\x82"; // 2 CLOB units
    const std::string narrow = binary ? std::string(5, '\x03') : "bc";
    const struct {
        const char *name;
        int64_t offset; // 0: a trim to `trimTo`
        std::string data;
        int64_t trimTo;
    } cases[] = {
        {"same bytes over the first edge", kEdge - 1, narrow, 0},
        {"more bytes over the first edge", kEdge - 1, wide, 0},
        {"more bytes just before the second edge", 2 * kEdge - 1, wide, 0},
        {"a piece over two edges", kEdge - 10, std::string(size_t(kEdge + 20), binary ? '\x04' : 'q'), 0},
        {"appended to end on an edge", 3 * kEdge + 101, std::string(size_t(kEdge - 100), binary ? '\x05' : 'r'), 0},
        {"written past the end over an edge", 4 * kEdge - 3, narrow, 0},
        {"trimmed to an edge", 0, "", 2 * kEdge},
        {"trimmed to just past an edge", 0, "", kEdge + 1},
        {"trimmed to nothing", 0, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LobText held(whole, binary);
        const LobText::Change change = c.offset > 0 ? held.overwrite(c.offset, c.data) : held.trim(c.trimTo);
        const std::string after = c.offset > 0 ? vnsim::lobOverwrite(whole, binary, c.offset, c.data)
                                               : vnsim::lobSlice(whole, binary, 1, c.trimTo);
        Walk w;
        expectSame(held, after, binary, w);
        ASSERT_EQ(joined(held), after);
        // Reads that start and end at the edges.
        for (int64_t at : {kEdge - 1, kEdge, kEdge + 1, 2 * kEdge, 3 * kEdge})
            ASSERT_EQ(held.slice(at, kEdge), vnsim::lobSlice(after, binary, at, kEdge)) << "at " << at;
        held.undo(change);
        expectSame(held, whole, binary, w);
        ASSERT_EQ(joined(held), whole);
        if (HasFatalFailure())
            return;
    }
}

// A content read in by parts of any size is held as the same content.
TEST_P(LobTextTest, ContentAppendedInPartsIsTheWhole)
{
    const bool binary = GetParam();
    Walk w;
    const std::string whole = textOf(w, 70000, binary);
    LobText held(binary);
    for (size_t at = 0; at < whole.size();) {
        const size_t n = std::min(whole.size() - at, size_t(1 + w.next(40000)));
        held.append(whole.data() + at, n);
        at += n;
    }
    expectSame(held, whole, binary, w);
    ASSERT_EQ(joined(held), whole);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LobTextTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Blob" : "Clob"; });

} // namespace lob_text
