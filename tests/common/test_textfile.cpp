// A user's text file: decoded as it was written, written back byte for byte,
// refused with a message where it could not be shown whole, and saved so
// that a failed write leaves the old file as it was.
#include "common/vnsubtext.h"
#include "common/vntextfile.h"

#include "../platform/filebytes.h"
#include "../platform/filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

using namespace vn;
using vn::test::readAll;

namespace
{

struct FormatCase
{
    const char *what;
    QByteArray bytes;
    TvnTextFormat::Encoding encoding;
    TvnTextFormat::LineEnd lineEnd;
    QString text; // with LF line ends
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.what;
}

class TextFormats : public ::testing::TestWithParam<FormatCase>
{
};

QByteArray cp932(const QString &text)
{
    QByteArray out;
    EXPECT_TRUE(TryToCp932(text, out));
    return out;
}

QByteArray utf16(const QString &text, bool little)
{
    QByteArray out = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(little ? lo : hi).append(little ? hi : lo);
    }
    return out;
}

const QString Japanese = QStringLiteral("SELECT '社員' FROM DUAL;");
// Beyond the basic plane: one character, two UTF-16 units.
const QString Astral = QStringLiteral("SELECT '𠮷野家' FROM DUAL;");

} // namespace

TEST_P(TextFormats, ReadAndWrittenBackByteForByte)
{
    const FormatCase &c = GetParam();
    TvnTextFormat format;
    format.encoding = TvnTextFormat::Cp932 == c.encoding ? TvnTextFormat::Utf8
                                                          : TvnTextFormat::Cp932;
    const QString text = DecodeTextFile(c.bytes, format);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(format.encoding, c.encoding);
    EXPECT_EQ(format.lineEnd, c.lineEnd);
    // The editor holds lines; the save ends the last one.
    QString lines = text;
    if (lines.endsWith(u'\n'))
        lines.chop(1);
    EXPECT_EQ(EncodeTextFile(lines.split(u'\n'), format), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    UserFiles, TextFormats,
    ::testing::Values(
        FormatCase{"utf8_crlf", (Japanese + QStringLiteral("\r\n/\r\n")).toUtf8(),
                   TvnTextFormat::Utf8, TvnTextFormat::CrLf, Japanese + QStringLiteral("\n/\n")},
        FormatCase{"utf8_lf", (Japanese + QStringLiteral("\n/\n")).toUtf8(), TvnTextFormat::Utf8,
                   TvnTextFormat::Lf, Japanese + QStringLiteral("\n/\n")},
        FormatCase{"utf8_bom", "\xEF\xBB\xBF" + (Japanese + QStringLiteral("\r\n")).toUtf8(),
                   TvnTextFormat::Utf8Bom, TvnTextFormat::CrLf, Japanese + QStringLiteral("\n")},
        // A second mark after the file's own is text, not a second file mark.
        FormatCase{"utf8_bom_then_mark_as_text",
                   "\xEF\xBB\xBF" + (QChar(0xFEFF) + Japanese + QStringLiteral("\n")).toUtf8(),
                   TvnTextFormat::Utf8Bom, TvnTextFormat::Lf, QChar(0xFEFF) + Japanese + QStringLiteral("\n")},
        FormatCase{"cp932_crlf", cp932(Japanese + QStringLiteral("\r\n-- 終わり\r\n")),
                   TvnTextFormat::Cp932, TvnTextFormat::CrLf, Japanese + QStringLiteral("\n-- 終わり\n")},
        FormatCase{"cp932_lf", cp932(Japanese + QStringLiteral("\n")), TvnTextFormat::Cp932,
                   TvnTextFormat::Lf, Japanese + QStringLiteral("\n")},
        // As a Windows editor saves "Unicode".
        FormatCase{"utf16le_crlf", utf16(Japanese + QStringLiteral("\r\n/\r\n"), true),
                   TvnTextFormat::Utf16Le, TvnTextFormat::CrLf, Japanese + QStringLiteral("\n/\n")},
        FormatCase{"utf16be_lf", utf16(Astral + QStringLiteral("\n/\n"), false),
                   TvnTextFormat::Utf16Be, TvnTextFormat::Lf, Astral + QStringLiteral("\n/\n")},
        FormatCase{"utf16le_mark_as_text", utf16(QChar(0xFEFF) + Japanese + u'\n', true),
                   TvnTextFormat::Utf16Le, TvnTextFormat::Lf, QChar(0xFEFF) + Japanese + u'\n'},
        FormatCase{"utf16le_astral_crlf", utf16(Astral + QStringLiteral("\r\n"), true),
                   TvnTextFormat::Utf16Le, TvnTextFormat::CrLf, Astral + u'\n'},
        // As an old Mac editor saves: CR alone ends each line.
        FormatCase{"utf8_cr", (Japanese + QStringLiteral("\r/\r")).toUtf8(), TvnTextFormat::Utf8,
                   TvnTextFormat::Cr, Japanese + QStringLiteral("\n/\n")},
        FormatCase{"cp932_cr", cp932(Japanese + QStringLiteral("\r-- 終わり\r")), TvnTextFormat::Cp932,
                   TvnTextFormat::Cr, Japanese + QStringLiteral("\n-- 終わり\n")},
        // Pieces pasted together from several editors: each line keeps its own.
        FormatCase{"utf8_mixed", QByteArray("SELECT 1\r\nFROM DUAL\n/\rSELECT 2\r\r\n/\r\n"),
                   TvnTextFormat::Utf8, TvnTextFormat::Mixed,
                   QStringLiteral("SELECT 1\nFROM DUAL\n/\nSELECT 2\n\n/\n")},
        FormatCase{"utf16be_mixed", utf16(Japanese + QStringLiteral("\n/\r\n-- x\r"), false),
                   TvnTextFormat::Utf16Be, TvnTextFormat::Mixed,
                   Japanese + QStringLiteral("\n/\n-- x\n")}),
    [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.what); });

TEST(TextFiles, WhatCannotBeShownWholeIsRefusedAndTheFormatStays)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *reason;
    };
    QByteArray lone = utf16(Japanese, true);
    lone += QByteArray("\x3D\xD8", 2); // a high surrogate with nothing after it
    const Case cases[] = {
        {"binary", QByteArray("SELECT 1 FROM DUAL\r\n\0\x01\x02 tail", 27), "NUL 文字"},
        {"nul at the start", QByteArray("\0abc", 4), "NUL 文字"},
        {"utf16 holding a nul", utf16(u"a"_qs + QChar(0) + u"b"_qs, true), "NUL 文字"},
        {"utf16 cut in a unit", utf16(Japanese, false).chopped(1), "UTF-16"},
        {"utf16 lone surrogate", lone, "UTF-16"},
        {"utf16 reversed pair", utf16(QString(QChar(0xDC00)) + QChar(0xD800), true), "UTF-16"},
        {"no encoding reads it", QByteArray("\x81\x20\xFF\xFE", 4), "UTF-8、UTF-16、シフトJIS"},
        {"utf8 mark then bytes no utf8", QByteArray("\xEF\xBB\xBF\xC3\x28", 5),
         "UTF-8、UTF-16、シフトJIS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TvnTextFormat format{TvnTextFormat::Cp932, TvnTextFormat::Lf, {}};
        try {
            (void)DecodeTextFile(c.bytes, format);
            ADD_FAILURE() << "read";
        } catch (const ETextFileError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.reason)))
                << e.what();
        }
        EXPECT_EQ(format, (TvnTextFormat{TvnTextFormat::Cp932, TvnTextFormat::Lf, {}}));
    }
}

TEST(TextFiles, TextCodePage932CannotHoldIsSavedAsUtf8)
{
    TvnTextFormat format{TvnTextFormat::Cp932, TvnTextFormat::Lf, {}};
    const QStringList lines{QStringLiteral("SELECT '😀' FROM DUAL;")};
    EXPECT_EQ(EncodeTextFile(lines, format), QStringLiteral("SELECT '😀' FROM DUAL;\n").toUtf8());
}

TEST(TextFiles, ARefusedFileIsNamedInItsMessage)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("image.sql"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("GIF89a\0\0", 8));
    }
    TvnTextFormat format;
    try {
        (void)ReadTextFile(file, format);
        ADD_FAILURE() << "read";
    } catch (const ETextFileError &e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.startsWith(file + QStringLiteral(" を開けません。"))) << e.what();
        EXPECT_TRUE(message.contains(QStringLiteral("NUL 文字"))) << e.what();
    }
}

TEST(TextFiles, AWriteThatFailsLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keep.sql"));
    const QByteArray old(3000, 'o');
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(old), old.size());
    }
    bool threw = false;
    {
        // A disk that fills up half-way through the new text.
        vn::test::FileSizeLimit full(4096);
        ASSERT_TRUE(full.set());
        try {
            WriteTextFile(file, QByteArray(10000, 'n'));
        } catch (const ETextFileError &e) {
            // The file, and why as the system says it.
            const QString message = QString::fromUtf8(e.what());
            threw = message.contains(file) &&
                    message.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)));
            EXPECT_TRUE(threw) << e.what();
        }
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.sql")});

    WriteTextFile(file, QByteArray("new\n"));
    EXPECT_EQ(readAll(file), QByteArray("new\n"));
}

TEST(TextFiles, ASaveRefusesAReadOnlyFileAndWritesThroughALink)
{
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("locked.sql"));
    ASSERT_TRUE(vn::test::writeAll(locked, "old\r\n"));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    try {
        WriteTextFile(locked, "new\r\n");
        ADD_FAILURE() << "written";
    } catch (const ETextFileError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  locked + QStringLiteral(" に書き込めません。読み取り専用のファイルです。"));
    }
    EXPECT_EQ(readAll(locked), QByteArray("old\r\n"));

    const QString target = dir.filePath(QStringLiteral("target.sql"));
    const QString link = dir.filePath(QStringLiteral("link.sql"));
    ASSERT_TRUE(vn::test::writeAll(target, "old\r\n"));
    ASSERT_TRUE(QFile::link(target, link));
    WriteTextFile(link, "new\r\n");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), QByteArray("new\r\n"));
}

TEST(TextFiles, LinesPastAMixedFilesEndsEndAsItsFirst)
{
    TvnTextFormat format;
    const QString text = DecodeTextFile("a\nb\r\n", format);
    ASSERT_EQ(format.lineEnd, TvnTextFormat::Mixed);
    QStringList lines = text.split(u'\n');
    lines.removeLast();
    lines << QStringLiteral("c");
    EXPECT_EQ(EncodeTextFile(lines, format), QByteArray("a\nb\r\nc\n"));
}
