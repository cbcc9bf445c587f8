// A LOB's content held for piece-wise calls answers as the whole-content
// functions do over the same text: length, pieces at any offset, writes over,
// past and at the end, trims, and each change undone in turn.
#include "engine/sql/lobfunctions.h"

#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Kinds, LobTextTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Blob" : "Clob"; });

} // namespace lob_text
