// The SQL history's files: recording entries into the work folder, reading
// them back, and the index file, sound or damaged.
#include "common/vnreg.h"
#include "common/vnsubtext.h"
#include "sqltools/fsqllog.h"

#include "../platform/filepermissions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

using namespace vn;

namespace
{

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList names(std::initializer_list<int> numbers)
{
    QStringList out;
    for (int n : numbers)
        out << SQLHistoryEntryName(n);
    return out;
}

class SQLHistoryFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = Settings().Option;
        Settings().Option.TempDir = m_dir.path() + QStringLiteral("/work/temp/");
        Settings().Option.SQLBuf = 32;
        SQLHistoryList().clear();
    }
    void TearDown() override
    {
        Settings().Option = m_saved;
        SQLHistoryList().clear();
    }
    QString temp(const QString &name = QString()) const
    {
        return Settings().Option.TempDir + name;
    }
    QByteArray index() const { return readBytes(temp(QStringLiteral("SQLLOG.IDX"))); }

    QTemporaryDir m_dir;
    TvnOption m_saved;
};

} // namespace

// --- Recording ---------------------------------------------------------------------------

struct RecordCase {
    const char *what;
    int buffer;
    QStringList before; // the index on the disk
    QStringList after; // the list; the index file holds it too when a file was written
    int written;       // the entry number written, 0 for none
};

TEST_F(SQLHistoryFiles, RecordingTakesTheLowestUnlistedNumberAndDropsTheOldestWhenFull)
{
    QStringList full;
    for (int n = 1; n <= 32; ++n)
        full << SQLHistoryEntryName(n == 17 ? 32 : n == 32 ? 17 : n);
    QStringList fullAfter = full.mid(0, 31);
    fullAfter.prepend(SQLHistoryEntryName(33));
    // Once the first one is dropped, its number is free for the next.
    QStringList wrapped = names({33});
    for (int n = 1; n <= 32; ++n)
        if (n != 17)
            wrapped << SQLHistoryEntryName(n);
    QStringList wrappedAfter = wrapped.mid(0, 31);
    wrappedAfter.prepend(SQLHistoryEntryName(17));

    const QList<RecordCase> cases = {
        {"first entry", 32, {}, names({1}), 1},
        {"gap below the newest", 32, names({1, 3}), names({2, 1, 3}), 2},
        {"names any case count as taken", 32, QStringList{QStringLiteral("sqllog1.sql")},
         QStringList{SQLHistoryEntryName(2), SQLHistoryEntryName(1)}, 2},
        {"full: the dropped number stays listed until the index is replaced", 32, full,
         fullAfter, 33},
        {"full again: an earlier dropped number is free", 32, wrapped, wrappedAfter, 17},
        {"more names than the buffer: one dropped, a low number free", 2, names({7, 9}),
         names({1, 7}), 1},
        {"no number free: the oldest goes, nothing is written", 2, names({1, 2, 3}),
         names({1, 2}), 0},
        {"history off", 0, names({4}), names({4}), 0},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(temp()).removeRecursively();
        Settings().Option.SQLBuf = c.buffer;
        // What this copy holds is no matter: the index on the disk, which
        // another copy may have written, is the history.
        SQLHistoryList() = names({40, 41});
        QByteArray indexBefore("<missing>");
        if (!c.before.isEmpty()) {
            WriteSQLHistoryIndex(temp(), c.before);
            indexBefore = index();
        }
        // An unlisted file of an earlier entry is simply overwritten.
        if (c.written)
            writeBytes(temp(SQLHistoryEntryName(c.written)), "old text of a dropped entry\r\n");
        for (const QString &name : c.before)
            writeBytes(temp(name), name.toUtf8());

        RecordHistoryEntry(QStringList{QStringLiteral("SELECT *"), QStringLiteral("  FROM 社員")});

        EXPECT_EQ(SQLHistoryList(), c.buffer > 0 ? c.after : names({40, 41}));
        // Listed entries keep their text; a dropped one's file is gone.
        for (const QString &name : c.before) {
            if (c.after.contains(name, Qt::CaseInsensitive)) {
                EXPECT_EQ(readBytes(temp(name)), name.toUtf8());
            } else if (c.written) {
                EXPECT_FALSE(QFile::exists(temp(name))) << qPrintable(name);
            }
        }
        if (c.written) {
            EXPECT_EQ(readBytes(temp(SQLHistoryEntryName(c.written))),
                      QStringLiteral("SELECT *\r\n  FROM 社員\r\n").toUtf8());
            QByteArray expected;
            for (const QString &name : c.after)
                expected += name.toUtf8() + "\r\n";
            EXPECT_EQ(index(), expected);
        } else {
            EXPECT_EQ(index(), indexBefore);
        }
    }
}

#ifndef _WIN32
TEST_F(SQLHistoryFiles, EntriesKeepNoPasswordAndOnlyTheirOwnerReadsThem)
{
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    RecordHistoryEntry({QStringLiteral("CREATE USER HIST_U IDENTIFIED BY Sekret_77"),
                        QStringLiteral("  DEFAULT TABLESPACE USERS;"),
                        QStringLiteral("ALTER USER HIST_U IDENTIFIED BY \"n e w\" REPLACE Sekret_77")});
    EXPECT_EQ(readBytes(temp(SQLHistoryEntryName(1))),
              QByteArray("CREATE USER HIST_U IDENTIFIED BY ********\r\n  DEFAULT TABLESPACE USERS;\r\n"
                         "ALTER USER HIST_U IDENTIFIED BY ******** REPLACE ********\r\n"));
    // Whatever the umask: the entry, the index and the folder the history
    // made are the user's alone.
    EXPECT_EQ(QFile::permissions(temp(SQLHistoryEntryName(1))) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              owner);
    EXPECT_EQ(QFile::permissions(temp(QStringLiteral("SQLLOG.IDX"))) &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              owner);
    EXPECT_EQ(QFile::permissions(temp()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              owner | QFileDevice::ExeOwner);
    // An entry an earlier version left open to all is closed at the next
    // recording.
    ASSERT_TRUE(QFile::setPermissions(temp(SQLHistoryEntryName(1)), owner | QFileDevice::ReadGroup |
                                                                         QFileDevice::ReadOther));
    RecordHistoryEntry({QStringLiteral("SELECT 1 FROM DUAL")});
    EXPECT_EQ(QFile::permissions(temp(SQLHistoryEntryName(1))) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              owner);
}
#endif

TEST_F(SQLHistoryFiles, EmptyTextIsRecordedAsAnEmptyEntry)
{
    RecordHistoryEntry({});
    EXPECT_EQ(SQLHistoryList(), names({1}));
    EXPECT_EQ(readBytes(temp(QStringLiteral("SQLLOG1.SQL"))), QByteArray());
    EXPECT_EQ(ReadHistoryEntry(QStringLiteral("SQLLOG1.SQL")), QStringList());
}

TEST_F(SQLHistoryFiles, FailedEntryWriteRaisesAndLeavesListAndIndexAsTheyWere)
{
    SQLHistoryList() = names({2});
    WriteSQLHistoryIndex(temp(), SQLHistoryList());
    // A folder where the entry file should go: no user can write over it.
    ASSERT_TRUE(QDir().mkpath(temp(QStringLiteral("SQLLOG1.SQL/x"))));
    EXPECT_THROW(RecordHistoryEntry({QStringLiteral("SELECT 1 FROM DUAL")}), std::runtime_error);
    EXPECT_EQ(SQLHistoryList(), names({2}));
    EXPECT_EQ(index(), QByteArray("SQLLOG2.SQL\r\n"));
}

TEST_F(SQLHistoryFiles, FailedIndexWriteRaisesAndRestoresTheList)
{
    Settings().Option.SQLBuf = 2;
    SQLHistoryList() = names({2, 3});
    ASSERT_TRUE(QDir().mkpath(temp(QStringLiteral("SQLLOG.IDX/x"))));
    EXPECT_THROW(RecordHistoryEntry({QStringLiteral("SELECT 1 FROM DUAL")}), std::runtime_error);
    // The dropped name is back too: the list is what the old index said.
    EXPECT_EQ(SQLHistoryList(), names({2, 3}));
    EXPECT_TRUE(QFileInfo(temp(QStringLiteral("SQLLOG.IDX"))).isDir());
}

// A kill or a full disk between writing the entry and replacing the index
// leaves the old index; every entry it names must still hold its own text.
// A folder where the index should go makes its replacement fail after the
// entry was written; the list is then what the old index said.
TEST_F(SQLHistoryFiles, OldIndexStaysTrueWhenItsReplacementFails)
{
    Settings().Option.SQLBuf = 32;
    QStringList full;
    for (int n = 32; n >= 1; --n)
        full << SQLHistoryEntryName(n);
    for (const QString &name : full)
        writeBytes(temp(name), name.toUtf8());
    SQLHistoryList() = full;
    ASSERT_TRUE(QDir().mkpath(temp(QStringLiteral("SQLLOG.IDX/x"))));

    EXPECT_THROW(RecordHistoryEntry({QStringLiteral("SELECT 1")}), std::runtime_error);

    EXPECT_EQ(SQLHistoryList(), full);
    for (const QString &name : full)
        EXPECT_EQ(readBytes(temp(name)), name.toUtf8()) << qPrintable(name);
}

TEST_F(SQLHistoryFiles, WorkFolderThatCannotBeMadeRaises)
{
    writeBytes(m_dir.path() + QStringLiteral("/file"), "x");
    Settings().Option.TempDir = m_dir.path() + QStringLiteral("/file/temp/");
    EXPECT_THROW(RecordHistoryEntry({QStringLiteral("x")}), std::runtime_error);
    EXPECT_TRUE(SQLHistoryList().isEmpty());
    Settings().Option.TempDir.clear();
    EXPECT_THROW(RecordHistoryEntry({QStringLiteral("x")}), std::runtime_error);
}

#ifndef _WIN32
TEST_F(SQLHistoryFiles, ReadOnlyWorkFolderRaisesAndKeepsTheOldIndexWhole)
{
    WriteSQLHistoryIndex(temp(), names({1, 2}));
    RecordHistoryEntry({QStringLiteral("SELECT 3 FROM DUAL")});
    const QByteArray before = index();
    ASSERT_EQ(before, QByteArray("SQLLOG3.SQL\r\nSQLLOG1.SQL\r\nSQLLOG2.SQL\r\n"));
    ASSERT_TRUE(QFile::setPermissions(temp(), QFile::ReadOwner | QFile::ExeOwner));
    {
        vn::test::FilePermissionsBind permissions;
        ASSERT_TRUE(permissions.bound());
        EXPECT_THROW(RecordHistoryEntry({QStringLiteral("SELECT 4 FROM DUAL")}),
                     std::runtime_error);
        EXPECT_THROW(WriteSQLHistoryIndex(temp(), names({9})), std::runtime_error);
    }
    QFile::setPermissions(temp(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(index(), before);
    EXPECT_EQ(SQLHistoryList(), names({3, 1, 2}));
    EXPECT_EQ(QDir(temp()).entryList(QDir::Files), QStringList({"SQLLOG.IDX", "SQLLOG3.SQL"}));
}
#endif

// --- Entries --------------------------------------------------------------------------------

TEST_F(SQLHistoryFiles, EntriesReadBackLineByLine)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        QStringList lines;
    };
    const QList<Case> cases = {
        {"CR LF", "SELECT *\r\n  FROM DUAL\r\n", {"SELECT *", "  FROM DUAL"}},
        {"LF only, no last break", "a\nb", {"a", "b"}},
        {"empty lines kept", "a\r\n\r\nb\r\n\r\n", {"a", "", "b", ""}},
        {"code page 932 of an older installation", ToCp932(QStringLiteral("-- 社員\r\n")),
         {QStringLiteral("-- 社員")}},
        {"empty file", "", {}},
    };
    Settings().Option.TempDir = m_dir.path() + QStringLiteral("/");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(temp(QStringLiteral("SQLLOG5.SQL")), c.bytes);
        EXPECT_EQ(ReadHistoryEntry(QStringLiteral("SQLLOG5.SQL")), c.lines);
    }
}

TEST_F(SQLHistoryFiles, OnlyEntryNamesOfTheWorkFolderAreRead)
{
    writeBytes(m_dir.path() + QStringLiteral("/work/SQLLOG1.SQL"), "outside\r\n");
    writeBytes(m_dir.path() + QStringLiteral("/work/secret.txt"), "outside\r\n");
    writeBytes(temp(QStringLiteral("notes.txt")), "not an entry\r\n");
    for (const char *name : {"../SQLLOG1.SQL", "../secret.txt", "notes.txt", "", "SQLLOG9.SQL"})
        EXPECT_EQ(ReadHistoryEntry(QString::fromLatin1(name)), QStringList()) << name;
}

// --- The index file --------------------------------------------------------------------------

TEST(SQLHistoryIndex, EntryNames)
{
    struct Case {
        const char *name;
        int number;
    };
    const Case cases[] = {
        {"SQLLOG1.SQL", 1},         {"sqllog32.sql", 32},       {"SqlLog7.Sql", 7},
        {"SQLLOG999999999.SQL", 999999999},
        {"SQLLOG0.SQL", 0},         {"SQLLOG01.SQL", 0},        {"SQLLOG.SQL", 0},
        {"SQLLOG-1.SQL", 0},        {"SQLLOG1234567890.SQL", 0}, {"SQLLOG1.SQL.bak", 0},
        {"SQLLOG1.TXT", 0},         {" SQLLOG1.SQL", 0},        {"../SQLLOG1.SQL", 0},
        {"sub/SQLLOG1.SQL", 0},     {"..\\SQLLOG1.SQL", 0},     {"SQLLOG1.SQL/..", 0},
        {"SQLLOG１.SQL", 0},        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SQLHistoryEntryNumber(QString::fromUtf8(c.name)), c.number) << c.name;
    EXPECT_EQ(SQLHistoryEntryName(12), QStringLiteral("SQLLOG12.SQL"));
}

TEST(SQLHistoryIndex, DamagedContentKeepsOnlyEntryNamesEachOnce)
{
    QByteArray many;
    for (int n = 40; n >= 1; --n)
        many += SQLHistoryEntryName(n).toLatin1() + "\r\n";
    QStringList newest32;
    for (int n = 40; n > 8; --n)
        newest32 << SQLHistoryEntryName(n);

    struct Case {
        const char *what;
        QByteArray content;
        int limit;
        QStringList names;
    };
    const QList<Case> cases = {
        {"sound", "SQLLOG3.SQL\r\nSQLLOG1.SQL\r\n", 32, names({3, 1})},
        {"blanks and case, written back as entries are written",
         " sqllog3.sql \r\n\tSqlLog1.Sql\r\n\r\n", 32, names({3, 1})},
        {"duplicates in any case", "SQLLOG3.SQL\r\nsqllog3.sql\r\nSQLLOG2.SQL\r\nSQLLOG3.SQL", 32,
         names({3, 2})},
        {"paths", "../SQLLOG1.SQL\r\n/etc/passwd\r\nsub/SQLLOG2.SQL\r\n..\\SQLLOG3.SQL\r\n"
                  "C:\\SQLLOG5.SQL\r\nSQLLOG4.SQL\r\n",
         32, names({4})},
        {"other names", "SQLLOG0.SQL\nSQLLOG01.SQL\nSQLLOG.SQL\nSQLLOGA.SQL\nSQLLOG1.TXT\n"
                        "SQLLOG1.SQL.bak\nSQLLOG99999999999.SQL\nSQLLOG.IDX\n",
         32, {}},
        {"binary junk", QByteArray("\x00\xff\xfe\x01\r\nSQLLOG2\x00.SQL\r\n", 20) +
                            "SQLLOG2.SQL\r\n\xEF\xBB\xBF\xE7\xA4\xBE\r\n",
         32, names({2})},
        {"a very long line", QByteArray(3 << 20, 'A') + "\r\nSQLLOG5.SQL\r\n", 32, names({5})},
        {"a long line ending like a name", QByteArray(200, ' ') + "SQLLOG6.SQL\r\nSQLLOG7.SQL",
         32, names({7})},
        {"more names than the buffer: the newest", many, 32, newest32},
        {"no buffer", "SQLLOG1.SQL\r\n", 0, {}},
        {"empty", "", 32, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseSQLHistoryIndex(c.content, c.limit), c.names);
    }
}

TEST(SQLHistoryIndex, FileRoundTripAndUnreadableFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/a/b/");
    WriteSQLHistoryIndex(folder, names({2, 10, 1}));
    QFile f(folder + QStringLiteral("SQLLOG.IDX"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("SQLLOG2.SQL\r\nSQLLOG10.SQL\r\nSQLLOG1.SQL\r\n"));
    EXPECT_EQ(ReadSQLHistoryIndex(folder, 32), names({2, 10, 1}));
    EXPECT_EQ(ReadSQLHistoryIndex(folder, 2), names({2, 10}));
    // A folder without the file, a folder where the file should be, no folder.
    EXPECT_EQ(ReadSQLHistoryIndex(dir.path(), 32), QStringList());
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/c/SQLLOG.IDX")));
    EXPECT_EQ(ReadSQLHistoryIndex(dir.path() + QStringLiteral("/c"), 32), QStringList());
    EXPECT_EQ(ReadSQLHistoryIndex(QString(), 32), QStringList());
    // Leaves no temporary file beside the index.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("SQLLOG.IDX")});
}
