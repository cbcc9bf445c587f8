// Names a folder holds that the program cannot name as text: which they are
// and how they are written for the user.
#include "platform/dirnames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using namespace vn;

TEST(DirNames, StrayBytesAreWrittenAsHexAndTheRestAsText)
{
    struct Case
    {
        QByteArray name;
        const char *shown;
    };
    const Case cases[] = {
        {"plain.sql", "plain.sql"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.sql", "日本.sql"},
        {"caf\xE9.sql", "caf\\xE9.sql"},                         // Latin-1
        {"\x93\xFA\x96\x7B.sql", "\\x93\\xFA\\x96{.sql"},          // Shift_JIS
        {"\xE6\x97.sql", "\\xE6\\x97.sql"},                       // cut sequence
        {"\xC0\xAF", "\\xC0\\xAF"},                               // overlong "/"
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                      // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},             // past U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                 // four bytes, whole
    };
    for (const Case &c : cases)
        EXPECT_EQ(EscapedFileName(c.name), QString::fromUtf8(c.shown)) << c.shown;
}

TEST(DirNames, OnlyNamesThatAreNotUtf8AreListed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    for (const QByteArray name : {QByteArray("ok.sql"), QByteArray("\xE6\x97\xA5.sql"),
                                  QByteArray("b\xE9.sql"), QByteArray("a\xFF.sql")}) {
        const int fd = ::open((base + name).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << name.constData();
        ::close(fd);
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"sub"_qs));
    EXPECT_EQ(UnnamableFileNames(dir.path()),
              (QStringList{QString::fromUtf8("a\\xFF.sql"), QString::fromUtf8("b\\xE9.sql")}));
    EXPECT_TRUE(UnnamableFileNames(dir.filePath(u"sub"_qs)).isEmpty());
    EXPECT_TRUE(UnnamableFileNames(dir.filePath(u"missing"_qs)).isEmpty());
}
