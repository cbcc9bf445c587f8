// The one checked writer: a file is replaced whole or left as it was, a
// link is written through, a read-only file is refused (for the superuser
// too), an append that fails leaves the file, and the message says why in
// the system's words.
#include "platform/filewriter.h"

#include "filebytes.h"
#include "filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

using namespace vn::platform;
using vn::test::readAll;
using vn::test::writeAll;

namespace filewriter_test
{

class FileWriterTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // Nothing but these names in the folder: no save file left behind.
    QStringList names() const
    {
        QStringList out = QDir(m_dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden);
        out.sort();
        return out;
    }
    QTemporaryDir m_dir;
};

const QString FileTooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));

// How the new content reaches the writer.
enum class FileWriterFeed { OneWrite, ShortLines, LastLineFails };

struct FullDiskCase
{
    const char *what;
    FileWriterFeed feed;
    FileWriter::Mode mode;
};

void PrintTo(const FullDiskCase &c, std::ostream *os)
{
    *os << c.what;
}

class FileWriterFullDisk : public FileWriterTest, public ::testing::WithParamInterface<FullDiskCase>
{
};

TEST_P(FileWriterFullDisk, TheOldFileStaysWholeAndTheSystemSaysWhy)
{
    const FullDiskCase &c = GetParam();
    const QString file = path("keep.sql");
    const QByteArray old = QByteArray("SELECT 'old' FROM DUAL;\r\n").repeated(3);
    ASSERT_TRUE(writeAll(file, old));
    // The limit falls inside the new content: for the last line, after all
    // but the last few bytes, where a buffered save file used to report the
    // failed final flush as a success.
    const qsizetype newSize = c.feed == FileWriterFeed::LastLineFails ? 4000 : 200000;
    const rlim_t limit = c.feed == FileWriterFeed::LastLineFails ? 3990 : 100000;
    QString reason, message;
    {
        vn::test::FileSizeLimit full(limit);
        ASSERT_TRUE(full.set());
        try {
            FileWriter out(file, c.mode);
            if (c.feed == FileWriterFeed::OneWrite) {
                out.Device().write(QByteArray(newSize, 'n'));
            } else {
                for (qsizetype i = 0; i < newSize; i += 20)
                    out.Device().write(QByteArray(20, 'n'));
            }
            out.Commit();
        } catch (const FileWriteError &e) {
            reason = e.Reason();
            message = QString::fromUtf8(e.what());
        }
    }
    EXPECT_EQ(reason, FileTooLarge);
    EXPECT_TRUE(message.startsWith(file + QStringLiteral(" に書き込めません。"))) << message.toStdString();
    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(names(), QStringList{QStringLiteral("keep.sql")});
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FileWriterFullDisk,
    ::testing::Values(FullDiskCase{"one_write", FileWriterFeed::OneWrite, FileWriter::Replace},
                      FullDiskCase{"short_lines", FileWriterFeed::ShortLines, FileWriter::Replace},
                      FullDiskCase{"last_line_fails", FileWriterFeed::LastLineFails, FileWriter::Replace},
                      FullDiskCase{"append_short_lines", FileWriterFeed::ShortLines, FileWriter::Append},
                      FullDiskCase{"append_last_line_fails", FileWriterFeed::LastLineFails,
                                   FileWriter::Append}),
    [](const ::testing::TestParamInfo<FullDiskCase> &info) { return std::string(info.param.what); });

TEST_F(FileWriterTest, AReadOnlyFileIsRefusedAlsoForTheSuperuser)
{
    const QString file = path("locked.sql");
    ASSERT_TRUE(writeAll(file, "old\n"));
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    // Through a link as well: the target's mode is what counts.
    const QString link = path("link.sql");
    ASSERT_TRUE(QFile::link(file, link));
    for (const QString &target : {file, link}) {
        SCOPED_TRACE(target.toStdString());
        try {
            WriteFileWhole(target, "new\n");
            ADD_FAILURE() << "written";
        } catch (const FileWriteError &e) {
            EXPECT_EQ(e.Reason(), QStringLiteral("読み取り専用のファイルです。"));
            EXPECT_EQ(e.Path(), target);
        }
        EXPECT_EQ(readAll(file), QByteArray("old\n"));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    EXPECT_EQ(QFileInfo(file).permissions() &
                  (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("link.sql"), QStringLiteral("locked.sql")}));
}

TEST_F(FileWriterTest, AFolderIsNoFileToReplace)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("out.sql")));
    EXPECT_THROW(WriteFileWhole(path("out.sql"), "x"), FileWriteError);
    EXPECT_TRUE(QFileInfo(path("out.sql")).isDir());
    // A missing folder is not made: the caller asked for this path.
    EXPECT_THROW(WriteFileWhole(path("no/such/out.sql"), "x"), FileWriteError);
    EXPECT_FALSE(QFileInfo::exists(path("no")));
}

TEST_F(FileWriterTest, ALinkIsWrittenThroughAndStaysALink)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("real")));
    const QString target = path("real/script.sql");
    ASSERT_TRUE(writeAll(target, "old\n"));
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup));
    struct Case
    {
        const char *what;
        QString link;
        QString pointsTo;
    };
    // A relative link and a link to a link.
    const Case cases[] = {{"relative", path("rel.sql"), QStringLiteral("real/script.sql")},
                          {"chained", path("chain.sql"), path("rel.sql")}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QFile::link(c.pointsTo, c.link));
        const QByteArray bytes = QByteArray("new ") + QByteArray::number(++round) + '\n';
        FileWriter out(c.link);
        out.Device().write(bytes);
        out.Commit();
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
        EXPECT_EQ(QFile::symLinkTarget(c.link), QFileInfo(QDir(m_dir.path()), c.pointsTo).absoluteFilePath());
        EXPECT_EQ(readAll(target), bytes);
        // The target keeps its mode.
        EXPECT_EQ(QFileInfo(target).permissions() &
                      (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    }
    EXPECT_EQ(QDir(path("real")).entryList(QDir::Files), QStringList{QStringLiteral("script.sql")});
    // A link to nothing makes its target.
    const QString dangling = path("dangling.sql");
    ASSERT_TRUE(QFile::link(QStringLiteral("real/made.sql"), dangling));
    WriteFileWhole(dangling, "made\n");
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(readAll(path("real/made.sql")), QByteArray("made\n"));
}

TEST_F(FileWriterTest, AppendKeepsTheOldBytesFirst)
{
    const QString file = path("grants.sql");
    ASSERT_TRUE(writeAll(file, "GRANT 1\r\n"));
    {
        FileWriter out(file, FileWriter::Append);
        EXPECT_EQ(out.Device().size(), 9);
        out.Device().write("GRANT 2\r\n");
        EXPECT_EQ(out.Device().size(), 18);
        // Nothing is in place before the commit.
        EXPECT_EQ(readAll(file), QByteArray("GRANT 1\r\n"));
        out.Commit();
    }
    EXPECT_EQ(readAll(file), QByteArray("GRANT 1\r\nGRANT 2\r\n"));
    // A new file appended to is made.
    FileWriter fresh(path("new.sql"), FileWriter::Append);
    fresh.Device().write("x");
    fresh.Commit();
    EXPECT_EQ(readAll(path("new.sql")), QByteArray("x"));
}

TEST_F(FileWriterTest, WithoutACommitNothingChanges)
{
    const QString file = path("kept.sql");
    ASSERT_TRUE(writeAll(file, "old"));
    {
        FileWriter out(file);
        out.Device().write(QByteArray(300000, 'n'));
    }
    EXPECT_EQ(readAll(file), QByteArray("old"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("kept.sql")});
}

TEST_F(FileWriterTest, ASecretFileIsNeverReadableByOthers)
{
    const QString file = path("params.par");
    FileWriter out(file);
    out.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.Device().write("userid=scott/tiger\r\n");
    out.Commit();
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    EXPECT_EQ(readAll(file), QByteArray("userid=scott/tiger\r\n"));
}

TEST_F(FileWriterTest, SeekingBackRewritesInPlace)
{
    // As a zip writer does: a header written again once its sizes are known.
    const QString file = path("package.bin");
    FileWriter out(file);
    QIODevice &d = out.Device();
    d.write("HEAD");
    d.write(QByteArray(100000, 'b'));
    ASSERT_TRUE(d.seek(0));
    d.write("head");
    ASSERT_TRUE(d.seek(d.size()));
    d.write("TAIL");
    EXPECT_EQ(d.size(), 100008);
    out.Commit();
    EXPECT_EQ(readAll(file), QByteArray("head") + QByteArray(100000, 'b') + "TAIL");
}

TEST_F(FileWriterTest, ASetOpensEachFileOnceAndCommitsTheOthersWhenOneFails)
{
    const QString one = path("out/one.sql"), all = path("out/all.sql"), big = path("out/big.sql");
    ASSERT_TRUE(QDir().mkpath(path("out")));
    ASSERT_TRUE(writeAll(all, "before\n"));
    ASSERT_TRUE(writeAll(big, "old big\n"));
    QString failed;
    {
        FileWriterSet files;
        files.Open(all, FileWriter::Append).write("a\n");
        files.Open(one, FileWriter::Replace).write("1\n");
        // The second opening of a file goes on where the first ended, in
        // whatever mode it is asked.
        files.Open(path("out/../out/all.sql"), FileWriter::Replace).write("b\n");
        files.Commit(one);
        EXPECT_EQ(readAll(one), QByteArray("1\n"));
        EXPECT_EQ(readAll(all), QByteArray("before\n"));
        // Less than the writer holds back: it reaches the disk at the commit.
        files.Open(big, FileWriter::Replace).write(QByteArray(60000, 'n'));
        {
            vn::test::FileSizeLimit full(30000);
            ASSERT_TRUE(full.set());
            try {
                files.CommitAll();
            } catch (const FileWriteError &e) {
                failed = e.Path();
            }
        }
    }
    EXPECT_EQ(failed, big);
    EXPECT_EQ(readAll(big), QByteArray("old big\n"));
    EXPECT_EQ(readAll(all), QByteArray("before\na\nb\n"));
    // A folder the set writes into is made.
    {
        FileWriterSet files;
        files.Open(path("made/deep/x.sql"), FileWriter::Replace).write("x");
        files.Open(path("dropped.sql"), FileWriter::Replace).write("y");
        files.Commit(path("made/deep/x.sql"));
    }
    EXPECT_EQ(readAll(path("made/deep/x.sql")), QByteArray("x"));
    // Destroyed without a commit, a set leaves what it had open.
    EXPECT_FALSE(QFileInfo::exists(path("dropped.sql")));
}

} // namespace filewriter_test
