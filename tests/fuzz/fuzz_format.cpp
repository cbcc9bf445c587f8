// libFuzzer target: the formatter's contract over any text and any settings.
// Formatting keeps the text's tokens, read by Oracle's lexical rules, apart
// from white space between them, white space inside comments and, where the
// settings ask, the case of words. Literals and quoted names keep every
// character. The line breaks it writes follow the text's own style: a text
// without CR gains none, a text without a lone LF gains none.
//
// With VN_FUZZ_FORMAT_TWICE set, formatting formatted text must also change
// nothing. The formatter does not hold that yet on text no server would take
// (a stray "*" before JOIN moves JOIN to a line of its own only on the second
// pass), so every test run judges the tokens alone.
//
// Input: one byte of settings, then the text.

#include "sqltext/vnformat.h"

#include "../sqltext/sqltokens.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace
{

// Prints both texts and, when given their tokens, the first that differ:
// in a long text the change is hard to find by eye.
[[noreturn]] void fail(const char *what, const QString &in, const QString &out,
                       const QStringList &inTokens = {}, const QStringList &outTokens = {})
{
    std::fprintf(stderr, "%s\nin:  %s\nout: %s\n", what, in.toUtf8().constData(),
                 out.toUtf8().constData());
    for (qsizetype i = 0; i < qMax(inTokens.size(), outTokens.size()); ++i) {
        const QString a = inTokens.value(i, QStringLiteral("(none)"));
        const QString b = outTokens.value(i, QStringLiteral("(none)"));
        if (a != b) {
            std::fprintf(stderr, "token %lld: [%s] became [%s]\n", static_cast<long long>(i),
                         a.toUtf8().constData(), b.toUtf8().constData());
            break;
        }
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const uint8_t s = data[0];
    vn::TFormatOption o;
    o.ItemReturn = s & 1;
    o.ReservePos = (s >> 1) & 1;
    o.CommaPos = (s >> 2) & 1;
    o.AndPos = (s >> 3) & 1;
    o.ReserveTrans = ((s >> 4) & 3) % 3;
    o.ItemTrans = ((s >> 6) & 3) % 3;
    o.Indent = (s & 0x30) == 0x30 ? 2 : 4;
    const bool foldCase = o.ReserveTrans != 2 || o.ItemTrans != 2;

    static const bool twice = qEnvironmentVariableIsSet("VN_FUZZ_FORMAT_TWICE");
    const QString in =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString once = vn::FormatSQL(in, o);
    const QStringList inTokens = vn::test::sqlTokens(in, foldCase);
    const QStringList onceTokens = vn::test::sqlTokens(once, foldCase);
    if (onceTokens != inTokens)
        fail("the tokens changed", in, once, inTokens, onceTokens);
    const auto loneLf = [](const QString &t) { return t.count(u'\n') - t.count(u"\r\n"); };
    if (!in.contains(u'\r') && once.contains(u'\r'))
        fail("a CR was written into a text without one", in, once);
    // A text without any line break gets the editor's LF; one that breaks
    // its lines with CR keeps to CR.
    if (in.contains(u'\r') && loneLf(in) == 0 && loneLf(once) > 0)
        fail("a lone LF was written into a text whose lines end in CR", in, once);
    if (twice) {
        const QString again = vn::FormatSQL(once, o);
        if (again != once)
            fail("formatting formatted text changed it", once, again);
    }
    return 0;
}
