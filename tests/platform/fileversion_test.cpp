#include "platform/fileversion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using vn::platform::fileVersion;
using vn::platform::versionFromFileName;

TEST(FileVersionTest, VersionCarriedByAFileName)
{
    struct Case {
        const char *name;
        std::optional<QString> version;
    };
    const Case cases[] = {
        {"libclntsh.so.19.1", QStringLiteral("19.1")},
        {"libclntsh.so.8.0.6", QStringLiteral("8.0.6")},
        {"libclntsh.so.11", QStringLiteral("11")},
        {"libclntsh.so.10.2.0.1.0", QStringLiteral("10.2.0.1.0")},
        {"/opt/oracle/instantclient_19_1/libclntsh.so.19.1", QStringLiteral("19.1")},
        {"libclntsh.dylib.19.1", QStringLiteral("19.1")},
        {"libx.so.1.so.2", QStringLiteral("2")},
        {"libclntsh.so", std::nullopt},
        {"libclntsh.so.", std::nullopt},
        {"libclntsh.so.19.", std::nullopt},
        {"libclntsh.so..19", std::nullopt},
        {"libclntsh.so.19..1", std::nullopt},
        {"libclntsh.so.19.1~", std::nullopt},
        {"libclntsh.so.bak", std::nullopt},
        {"libclntsh.so.19.x", std::nullopt},
        {"libclntsh.so.-1", std::nullopt},
        {"libclntsh.so.19 .1", std::nullopt},
        {"libclntsh-19.1.so", std::nullopt},
        {"/opt/oracle/libclntsh.so.19.1/libclntsh.so", std::nullopt},
        {"OCI.DLL", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(versionFromFileName(QString::fromLatin1(c.name)), c.version);
    }
}

class FileVersionChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("lib")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("real")));
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void file(const QString &name)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A link at `name` whose content is `target`, as written (relative or not).
    void link(const QString &name, const QString &target)
    {
        ASSERT_TRUE(QFile::link(target, path(name))) << name.toStdString();
    }

    QTemporaryDir m_dir;
};

TEST_F(FileVersionChainTest, FirstNameInTheLinkChainThatCarriesAVersionGivesIt)
{
    file(QStringLiteral("lib/libclntsh.so.19.1.0.0"));
    link(QStringLiteral("lib/libclntsh.so.19.1"), QStringLiteral("libclntsh.so.19.1.0.0"));
    link(QStringLiteral("lib/libclntsh.so"), QStringLiteral("libclntsh.so.19.1"));
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libclntsh.so"))), QStringLiteral("19.1"));
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libclntsh.so.19.1.0.0"))),
              QStringLiteral("19.1.0.0"));
}

TEST_F(FileVersionChainTest, VersionedLinkNameWinsWhateverItPointsTo)
{
    file(QStringLiteral("real/libreal.so"));
    link(QStringLiteral("lib/libclntsh.so.8.0.6"), path(QStringLiteral("real/libreal.so")));
    link(QStringLiteral("lib/libclntsh.so"), QStringLiteral("libclntsh.so.8.0.6"));
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libclntsh.so"))), QStringLiteral("8.0.6"));
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libclntsh.so.8.0.6"))), QStringLiteral("8.0.6"));
}

TEST_F(FileVersionChainTest, LinksAreFollowedOneStepAtATime)
{
    // Relative targets are relative to the link's own folder, through "..",
    // and a later name's version is found after several unversioned ones.
    file(QStringLiteral("real/libclntsh.so.12.2"));
    link(QStringLiteral("real/libstep.so"), QStringLiteral("libclntsh.so.12.2"));
    link(QStringLiteral("lib/libclntsh.so"), QStringLiteral("../real/libstep.so"));
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libclntsh.so"))), QStringLiteral("12.2"));

    // A link to a versioned link to an unversioned file stops at the first.
    file(QStringLiteral("real/libbase.so"));
    link(QStringLiteral("real/libbase.so.21.3"), QStringLiteral("libbase.so"));
    link(QStringLiteral("real/libbase.so.21"), QStringLiteral("libbase.so.21.3"));
    link(QStringLiteral("lib/libbase.so"), path(QStringLiteral("real/libbase.so.21")));
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libbase.so"))), QStringLiteral("21"));
}

TEST_F(FileVersionChainTest, NoVersionWhenNoNameCarriesOne)
{
    file(QStringLiteral("real/libreal.so"));
    link(QStringLiteral("lib/libclntsh.so"), QStringLiteral("../real/libreal.so"));
    file(QStringLiteral("lib/libplain.so"));
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libclntsh.so"))), std::nullopt);
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libplain.so"))), std::nullopt);
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libmissing.so"))), std::nullopt);
}

TEST_F(FileVersionChainTest, DanglingLinkStillCarriesTheVersionOfItsName)
{
    link(QStringLiteral("lib/libclntsh.so"), QStringLiteral("libclntsh.so.11.2"));
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libclntsh.so"))), QStringLiteral("11.2"));
    link(QStringLiteral("lib/libgone.so"), QStringLiteral("libnothing.so"));
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libgone.so"))), std::nullopt);
}

TEST_F(FileVersionChainTest, LinkLoopsEndWithoutAVersion)
{
    link(QStringLiteral("lib/liba.so"), QStringLiteral("libb.so"));
    link(QStringLiteral("lib/libb.so"), QStringLiteral("../lib/liba.so"));
    link(QStringLiteral("lib/libself.so"), QStringLiteral("libself.so"));
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/liba.so"))), std::nullopt);
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libself.so"))), std::nullopt);

    // A chain longer than the system follows gives none either.
    file(QStringLiteral("lib/libend.so.1"));
    QString previous = QStringLiteral("libend.so.1");
    for (int i = 0; i < 45; ++i) {
        QString name = QStringLiteral("libhop%1.so").arg(i);
        link(QStringLiteral("lib/") + name, previous);
        previous = name;
    }
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libhop5.so"))), QStringLiteral("1"));
    EXPECT_EQ(fileVersion(path(QStringLiteral("lib/libhop44.so"))), std::nullopt);
}
