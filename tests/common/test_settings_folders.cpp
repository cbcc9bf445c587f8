/*
 * Tests ComputeFolders, which derives the documents, data and program folders from HOME and the
 * XDG variables and creates them. Also tests DefaultSettings built from those folders. The fixture
 * moves HOME into a temporary folder and clears the XDG variables for each test, then restores all
 * four as it found them.
 */
#include "common/vnreg.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;

namespace {

// Runs with HOME and the XDG folders moved into a temporary folder.
class Folders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Saved in kVars order so that TearDown can restore by index. A null entry means the
        // variable was unset.
        for (const char *name : kVars)
            m_saved.append(qgetenv(name));
        qputenv("HOME", m_home.path().toLocal8Bit());
        for (const char *name : kVars) {
            // HOME is skipped because it was just set; the XDG variables are cleared so that the
            // folders come from HOME.
            if (qstrcmp(name, "HOME") != 0)
                qunsetenv(name);
        }
    }

    void TearDown() override
    {
        for (int i = 0; i < int(std::size(kVars)); ++i) {
            if (m_saved[i].isNull())
                qunsetenv(kVars[i]);
            else
                qputenv(kVars[i], m_saved[i]);
        }
    }

    static constexpr const char *kVars[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                            "XDG_DOCUMENTS_DIR"};
    QTemporaryDir m_home;
    QList<QByteArray> m_saved;
};

} // namespace

TEST_F(Folders, CreatedUnderTheHomeFolderWithTrailingSlash)
{
    const TvnFolders f = ComputeFolders();
    // canonicalPath resolves any symlink in the temporary path, and the computed folders are
    // compared against that resolved form.
    const QString home = QDir(m_home.path()).canonicalPath();
    EXPECT_EQ(f.DocumentsDir, home + "/Documents/");
    EXPECT_EQ(f.DataDir, home + "/.local/share/VN11R/");
    EXPECT_TRUE(QFileInfo(f.DocumentsDir).isDir());
    EXPECT_TRUE(QFileInfo(f.DataDir).isDir());
    for (const QString &dir : {f.ProgramDir, f.DocumentsDir, f.DataDir}) {
        EXPECT_TRUE(dir.endsWith('/')) << dir.toStdString();
        // Each folder ends in exactly one slash, so names such as "temp/" can be appended
        // directly.
        EXPECT_FALSE(dir.endsWith("//")) << dir.toStdString();
    }
    EXPECT_TRUE(QFileInfo(f.ProgramDir).isDir());
    EXPECT_TRUE(f.RegistryOracleHome.isEmpty());
}

TEST_F(Folders, DataFolderFollowsXdgDataHome)
{
    const QString data = m_home.path() + "/xdg-data";
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    const TvnFolders f = ComputeFolders();
    EXPECT_EQ(f.DataDir, data + "/VN11R/");
    EXPECT_TRUE(QFileInfo(f.DataDir).isDir());
}

TEST_F(Folders, DefaultsBuiltOnTheFolders)
{
    const TvnFolders f = ComputeFolders();
    const TvnSettings s = DefaultSettings(f);
    EXPECT_EQ(s.Option.TempDir, f.DataDir + "temp/");
    EXPECT_EQ(s.Option.ExcelFormMatrix, f.DataDir + "xlsdef/vnmatrix.xlsx");
    EXPECT_EQ(s.Option.FileDir, f.DocumentsDir);
    EXPECT_EQ(s.ExpOption.FileName, f.DocumentsDir + "EXPDAT.DMP");
    // The work folder is made by whoever writes into it.
    EXPECT_FALSE(QFileInfo::exists(s.Option.TempDir));
}

TEST_F(Folders, AFolderThatCannotBeCreatedIsStillUsed)
{
    // A file where the data folder's parent should be.
    const QString blocked = m_home.path() + "/blocked";
    // A plain file at the XDG_DATA_HOME path means the VN11R folder cannot be created beneath it.
    // ComputeFolders must still return that path without throwing.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", blocked.toLocal8Bit());
    TvnFolders f;
    EXPECT_NO_THROW(f = ComputeFolders());
    EXPECT_EQ(f.DataDir, blocked + "/VN11R/");
}
