// The script files of the SQL window: several joined into one text, the
// first one's format kept, all of them read within one bound.
#include "common/vnsubtext.h"
#include "sqltools/rscriptfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using namespace vn;
using namespace vn::sqlwindow;

namespace
{

QByteArray cp932(const QString &text)
{
    QByteArray out;
    EXPECT_TRUE(TryToCp932(text, out));
    return out;
}

} // namespace

TEST(ScriptFiles, FilesAreJoinedAndTheFirstOneSetsTheFormat)
{
    QTemporaryDir dir;
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString a = write("a.sql", cp932(QStringLiteral("SELECT '一' FROM DUAL\n/")));
    const QString b = write("b.sql", QStringLiteral("SELECT '二' FROM DUAL\r\n").toUtf8());
    TScriptFormat format;
    EXPECT_EQ(ReadScriptFiles({a, b}, format),
              QStringLiteral("SELECT '一' FROM DUAL\n/\nSELECT '二' FROM DUAL\n"));
    EXPECT_EQ(format, (TScriptFormat{TScriptFormat::Cp932, TScriptFormat::Lf, {}}));

    // A missing file is named; the format stays.
    try {
        ReadScriptFiles({b, dir.filePath(QStringLiteral("missing.sql"))}, format);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("missing.sql")));
    }
    EXPECT_EQ(format, (TScriptFormat{TScriptFormat::Cp932, TScriptFormat::Lf, {}}));
}

TEST(ScriptFiles, FilesBeyondTheBoundAreRefusedUnread)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *what;
        QList<qint64> sizes;
        int refused; // the file named, -1 for none
    };
    const Case cases[] = {
        {"at the bound", {MaxScriptFileSize}, -1},
        {"one byte over", {MaxScriptFileSize + 1}, 0},
        {"far over", {qint64(4) << 30}, 0},
        {"two files together over", {MaxScriptFileSize / 2, MaxScriptFileSize / 2 + 1}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList files;
        for (qint64 size : c.sizes) {
            QFile f(dir.filePath(QStringLiteral("f%1.sql").arg(files.size())));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A file read whole is text; one refused is sparse, its bound
            // checked before its bytes are read.
            if (files.size() != c.refused)
                ASSERT_EQ(f.write(QByteArray(size, 'a')), size);
            else
                ASSERT_TRUE(f.resize(size));
            files << f.fileName();
        }
        TScriptFormat format;
        try {
            const QString text = ReadScriptFiles(files, format);
            EXPECT_EQ(c.refused, -1);
            EXPECT_EQ(text.size(), MaxScriptFileSize);
        } catch (const std::runtime_error &e) {
            ASSERT_GE(c.refused, 0) << e.what();
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(files[c.refused])) << e.what();
            EXPECT_TRUE(message.contains(QString::number(MaxScriptFileSize >> 20))) << e.what();
        }
    }
}

TEST(ScriptFiles, DeviceThatSaysItIsEmptyIsReadOnlyUpToTheBound)
{
    TScriptFormat format;
    EXPECT_THROW(ReadScriptFiles({QStringLiteral("/dev/zero")}, format), std::runtime_error);
}
