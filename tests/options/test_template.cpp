// Template files: line kinds, entry lookup and the shown text of an entry
// with the entries it includes, on the fixture files.
#include "options/rtemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace vn;

namespace
{

QString fixture(const char *name)
{
    return QString::fromUtf8(TEST_DATA_DIR) + u"/templates/"_qs + QString::fromLatin1(name);
}

QStringList headings(const TvnTemplateFile &file, int line)
{
    QStringList out;
    for (const TvnTemplateLine &l : file.EntryText(line))
        if (l.Heading)
            out << TvnTemplateFile::NameOf(l.Text);
    return out;
}

} // namespace

TEST(TemplateFile, LineKindsAndNames)
{
    struct Case
    {
        const char *line;
        TvnTemplateFile::Kind kind;
        const char *name;
    };
    const Case cases[] = {
        {"%%%Queries", TvnTemplateFile::Group, "Queries"},
        {"%%% spaced ", TvnTemplateFile::Group, " spaced "},
        {"【 X 】 comment", TvnTemplateFile::Entry, "X"},
        {"【 two words 】", TvnTemplateFile::Entry, "two words"},
        {"【 no close", TvnTemplateFile::Entry, ""},
        {"【X 】", TvnTemplateFile::Body, ""},
        {"%% two", TvnTemplateFile::Body, ""},
        {"SELECT 1", TvnTemplateFile::Body, ""},
    };
    for (const Case &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(TvnTemplateFile::KindOf(line), c.kind) << c.line;
        EXPECT_EQ(TvnTemplateFile::NameOf(line), QString::fromUtf8(c.name)) << c.line;
    }
}

TEST(TemplateFile, IncludesAreCollectedOnceDepthFirst)
{
    const TvnTemplateFile file = TvnTemplateFile::Load(fixture("A.tpl"));
    const int x = file.FindEntry(u"x"_qs);
    ASSERT_GE(x, 0);
    // X refers to Y (which refers back to X), then to Z; the unknown name
    // and the "<" without ">" add nothing.
    EXPECT_EQ(headings(file, x), (QStringList{u"X"_qs, u"Y"_qs, u"Z"_qs}));
    const QString text = file.EntryPlainText(x);
    EXPECT_TRUE(text.contains(u"-- and <z> with an unknown <NOPE> and an open <bracket"_qs));
    EXPECT_EQ(text.count(u"WHERE <X>"_qs), 1);
    EXPECT_FALSE(text.contains(u"FULL(T)"_qs)) << "the first Y answers, not the second";
    // From Y: Y, then X, whose Y is already there, then Z.
    EXPECT_EQ(headings(file, file.FindEntry(u"Y"_qs)), (QStringList{u"Y"_qs, u"X"_qs, u"Z"_qs}));
}

TEST(TemplateFile, HeadingsAreMarkedAndBodiesStopAtTheNextEntryOrGroup)
{
    const TvnTemplateFile file = TvnTemplateFile::Load(fixture("A.tpl"));
    const QList<TvnTemplateLine> z = file.EntryText(file.FindEntry(u"Z"_qs));
    ASSERT_EQ(z.size(), 2);
    EXPECT_TRUE(z[0].Heading);
    EXPECT_EQ(z[1].Text, u"ORDER BY 1"_qs);
    EXPECT_FALSE(z[1].Heading);
    // The entry without a closing bracket has an empty name and ends at the
    // group line after it.
    const int unnamed = file.FindEntry(QString());
    ASSERT_GE(unnamed, 0);
    EXPECT_EQ(file.EntryText(unnamed).size(), 2);
    EXPECT_TRUE(file.EntryText(file.FindEntry(u"NOPE"_qs)).isEmpty());
}

TEST(TemplateFile, NamesOfAFolderAreSortedWithoutExtension)
{
    EXPECT_EQ(TemplateNames(QString::fromUtf8(TEST_DATA_DIR) + u"/templates/"_qs),
              (QStringList{u"A"_qs, u"B"_qs}));
    QTemporaryDir empty;
    EXPECT_TRUE(TemplateNames(empty.path()).isEmpty());
}

TEST(TemplateFile, OlderFilesAreReadAsShiftJIS)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(u"old.tpl"_qs));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "【 表 】\r\nSELECT 1" in Shift_JIS, whose "表" ends in the byte of "\\".
    f.write(QByteArray::fromHex("817920955c20817a0d0a53454c4543542031"));
    f.close();
    const TvnTemplateFile file = TvnTemplateFile::Load(f.fileName());
    ASSERT_EQ(file.Lines().size(), 2);
    EXPECT_EQ(file.FindEntry(u"表"_qs), 0);
    EXPECT_EQ(file.Lines()[1], u"SELECT 1"_qs);
}

TEST(TemplateFile, AMissingFileThrows)
{
    EXPECT_THROW(TvnTemplateFile::Load(fixture("missing.tpl")), std::runtime_error);
}

namespace
{
// Entries E0 … E(n-1), each naming the next and, in a second reference, the
// first: a chain far deeper than a thread's stack could follow by recursion.
QStringList chainedEntries(int n)
{
    QStringList lines{u"%%%Chain"_qs};
    for (int i = 0; i < n; ++i) {
        lines << u"【 E%1 】"_qs.arg(i);
        lines << u"SELECT %1 FROM DUAL -- <e%2> <E0>"_qs.arg(i).arg(i + 1);
    }
    return lines;
}
} // namespace

TEST(TemplateFile, ALongChainOfIncludesIsFollowedToItsEnd)
{
    const int n = 70000;
    const TvnTemplateFile file(chainedEntries(n));
    const QList<TvnTemplateLine> text = file.EntryText(file.FindEntry(u"E0"_qs));
    ASSERT_EQ(text.size(), 2 * n);
    EXPECT_EQ(text.front().Text, u"【 E0 】"_qs);
    EXPECT_EQ(text[2 * (n - 1)].Text, u"【 E%1 】"_qs.arg(n - 1));
    EXPECT_EQ(text.back().Text, u"SELECT %1 FROM DUAL -- <e%2> <E0>"_qs.arg(n - 1).arg(n));
    // From the middle: the rest of the chain, then E0 and what it leads to
    // before the middle.
    const QList<TvnTemplateLine> mid = file.EntryText(file.FindEntry(u"E35000"_qs));
    ASSERT_EQ(mid.size(), 2 * n);
    EXPECT_EQ(mid[2].Text, u"【 E35001 】"_qs);
    EXPECT_EQ(mid[2 * (n - 35000)].Text, u"【 E0 】"_qs);
}

TEST(TemplateFile, ReferencesOfOneLineAreFollowedInTheirOrder)
{
    // A names B and C on one line; B names D. Depth first: A, B, D, C.
    const TvnTemplateFile file(QStringList{u"【 A 】"_qs, u"<B> <c> <b>"_qs, u"【 B 】"_qs,
                                           u"<D>"_qs, u"【 C 】"_qs, u"x"_qs, u"【 D 】"_qs,
                                           u"<A>"_qs, u"【 b 】"_qs, u"second B"_qs});
    EXPECT_EQ(headings(file, 0), (QStringList{u"A"_qs, u"B"_qs, u"D"_qs, u"C"_qs}));
}
