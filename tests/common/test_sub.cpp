// Quoting, object kinds, file names and the remembered WHERE conditions.

#include "common/vnreg.h"
#include "common/vnsub.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;

namespace
{

// Puts the settings readers back after each test.
class SubSettingsGuard
{
public:
    explicit SubSettingsGuard(SubSettingsReaders r) : old_(SubSettings::install(std::move(r))) {}
    ~SubSettingsGuard() { SubSettings::install(std::move(old_)); }

private:
    SubSettingsReaders old_;
};

bool reservedForTest(const QString &w)
{
    return w == u"DATE" || w == u"SELECT" || w == u"USER";
}

} // namespace

TEST(QuoteIdentifier, Table)
{
    struct Case {
        QString name;
        bool userLowerName;
        QString expected;
    };
    const Case cases[] = {
        // plain upper-case names stay bare
        {u"EMP"_qs, false, u"EMP"_qs},
        {u"EMP_2$#"_qs, false, u"EMP_2$#"_qs},
        // lower case, mixed case
        {u"Emp"_qs, false, u"\"Emp\""_qs},
        {u"emp"_qs, false, u"\"emp\""_qs},
        // special characters the original rules already quote
        {u"A-B"_qs, false, u"\"A-B\""_qs},
        {u"A(1)"_qs, false, u"\"A(1)\""_qs},
        {u"A（1）"_qs, false, u"\"A（1）\""_qs},
        // blanks: inside (which would otherwise end the name) and around
        {u"EMP PURGE"_qs, false, u"\"EMP PURGE\""_qs},
        {u" EMP"_qs, false, u"\" EMP\""_qs},
        {u"EMP "_qs, false, u"\"EMP \""_qs},
        // leading digit, "$" or "_" is no plain identifier
        {u"1EMP"_qs, false, u"\"1EMP\""_qs},
        {u"$EMP"_qs, false, u"\"$EMP\""_qs},
        {u"_EMP"_qs, false, u"\"_EMP\""_qs},
        // other punctuation
        {u"EMP;DROP"_qs, false, u"\"EMP;DROP\""_qs},
        {u"A.B"_qs, false, u"\"A.B\""_qs},
        // reserved words
        {u"DATE"_qs, false, u"\"DATE\""_qs},
        {u"SELECT"_qs, false, u"\"SELECT\""_qs},
        {u"DATES"_qs, false, u"DATES"_qs},
        // already one quoted identifier: returned as given
        {u"\"Emp\""_qs, false, u"\"Emp\""_qs},
        {u"\"A(1)\""_qs, false, u"\"A(1)\""_qs},
        {u" \"Emp\" "_qs, false, u" \"Emp\" "_qs},
        {u"\"EMP\""_qs, true, u"\"EMP\""_qs},
        // a leading quote that does not make one identifier gets quoted whole
        {u"\"A\" X"_qs, false, u"\"\"\"A\"\" X\""_qs},
        {u"\"EMP\"; DROP TABLE X --"_qs, false, u"\"\"\"EMP\"\"; DROP TABLE X --\""_qs},
        {u"\""_qs, false, u"\"\"\"\""_qs},
        {u"\"\""_qs, false, u"\"\"\"\"\"\""_qs},
        // quotes inside are doubled
        {u"A\"B"_qs, false, u"\"A\"\"B\""_qs},
        // Japanese names (no case) are quoted, which keeps them exactly
        {u"社員"_qs, false, u"\"社員\""_qs},
        {u"ＥＭＰ"_qs, false, u"\"ＥＭＰ\""_qs},
        {u"ｅｍｐ"_qs, false, u"\"ｅｍｐ\""_qs},
        // UserLowerName quotes every name
        {u"EMP"_qs, true, u"\"EMP\""_qs},
        {u"emp"_qs, true, u"\"emp\""_qs},
        // no name: "" would be a zero-length name, which Oracle refuses
        {QString(), false, QString()},
        {QString(), true, QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QuoteIdentifier(c.name, c.userLowerName, reservedForTest), c.expected)
            << "name: " << c.name.toStdString() << " lower: " << c.userLowerName;
    }
}

TEST(QuoteIdentifier, ReadsProcessSettingsAndReservedWords)
{
    SubSettingsGuard guard({});
    const bool saved = Settings().Option.UserLowerName;
    Settings().Option.UserLowerName = false;
    EXPECT_EQ(QuoteIdentifier(u"EMP"_qs), u"EMP"_qs);
    // words reserved in SQL are quoted; mere keywords may stand bare
    EXPECT_EQ(QuoteIdentifier(u"DATE"_qs), u"\"DATE\""_qs);
    EXPECT_EQ(QuoteIdentifier(u"TABLE"_qs), u"\"TABLE\""_qs);
    EXPECT_EQ(QuoteIdentifier(u"LEVEL"_qs), u"\"LEVEL\""_qs);
    EXPECT_EQ(QuoteIdentifier(u"NAME"_qs), u"NAME"_qs);
    EXPECT_EQ(QuoteIdentifier(u"TYPE"_qs), u"TYPE"_qs);
    EXPECT_EQ(QuoteIdentifier(u"SYS_OP_NTCIMG$"_qs), u"SYS_OP_NTCIMG$"_qs);
    Settings().Option.UserLowerName = true;
    EXPECT_EQ(QuoteIdentifier(u"EMP"_qs), u"\"EMP\""_qs);
    Settings().Option.UserLowerName = saved;
}

TEST(QuoteIdentifier, ReadsInstalledReaders)
{
    {
        SubSettingsReaders r;
        r.userLowerName = [] { return true; };
        SubSettingsGuard guard(std::move(r));
        EXPECT_EQ(QuoteIdentifier(u"EMP"_qs), u"\"EMP\""_qs);
    }
    {
        SubSettingsReaders r;
        r.userLowerName = [] { return false; };
        r.isReserved = [](const QString &w) { return w == u"EMP"; };
        SubSettingsGuard guard(std::move(r));
        EXPECT_EQ(QuoteIdentifier(u"EMP"_qs), u"\"EMP\""_qs);
        EXPECT_EQ(QuoteIdentifier(u"DATE"_qs), u"DATE"_qs);
    }
}

TEST(QuoteIdentifier, GeneratedDropStatementKeepsTheWholeName)
{
    SubSettingsReaders r;
    r.userLowerName = [] { return false; };
    SubSettingsGuard guard(std::move(r));
    const QString sql =
        u"DROP TABLE "_qs + QuoteIdentifier(u"SCOTT"_qs) + u'.' + QuoteIdentifier(u"EMP PURGE"_qs);
    EXPECT_EQ(sql, u"DROP TABLE SCOTT.\"EMP PURGE\""_qs);
}

TEST(QuoteSQLString, Table)
{
    const std::pair<QString, QString> cases[] = {
        {u"It's"_qs, u"'It''s'"_qs},
        {QString(), u"''"_qs},
        {u"'"_qs, u"''''"_qs},
        {u"a''b"_qs, u"'a''''b'"_qs},
        {u"x' OR '1'='1"_qs, u"'x'' OR ''1''=''1'"_qs},
        {u"日本'語"_qs, u"'日本''語'"_qs},
        {u"\"q\""_qs, u"'\"q\"'"_qs},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(QuoteSQLString(in), out) << in.toStdString();
}

TEST(ObjectKind, TypeNameToKind)
{
    const std::pair<QString, int> cases[] = {
        {u"USER"_qs, 2},
        {u"user"_qs, 2},
        {u"TABLE"_qs, 45},
        {u"INDEX"_qs, 46},
        {u"VIEW"_qs, 47},
        {u"JAVA SOURCE"_qs, 48},
        {u"JAVA CLASS"_qs, 49},
        {u"JAVA RESOURCE"_qs, 50},
        {u"PROCEDURE"_qs, 51},
        {u"FUNCTION"_qs, 52},
        {u"PACKAGE"_qs, 53},
        {u"package body"_qs, 54},
        {u"TYPE"_qs, 55},
        {u"TYPE BODY"_qs, 56},
        {u"TRIGGER"_qs, 57},
        {u"SEQUENCE"_qs, 58},
        {u"CLUSTER"_qs, 59},
        {u"SYNONYM"_qs, 60},
        {u"MATERIALIZED VIEW"_qs, 61},
        {u"Materialized View Log"_qs, 62},
        {u"REFRESH GROUP"_qs, 63},
        {u"DATABASE LINK"_qs, 64},
        {u"LIBRARY"_qs, 65},
        {u"CONSTRAINT"_qs, 66},
        {u"PROFILE"_qs, 67},
        {u"ROLE"_qs, 68},
        {u"TABLESPACE"_qs, 69},
        {u"ROLLBACK SEGMENT"_qs, 70},
        {u"DIRECTORY"_qs, 72},
        {u"TABLE PARTITION"_qs, 73},
        {u"INDEX PARTITION"_qs, 74},
        // unknown, untrimmed, empty
        {u"JAVA DATA"_qs, 255},
        {u" TABLE"_qs, 255},
        {u"TABLE "_qs, 255},
        {QString(), 255},
        {u"JOB"_qs, 255},
        // only ASCII letters are upper-cased
        {u"ｔａｂｌｅ"_qs, 255},
    };
    for (const auto &[name, kind] : cases)
        EXPECT_EQ(ObjectTypeToKind(name), kind) << name.toStdString();
}

TEST(ObjectKind, KindToTypeName)
{
    const std::pair<int, QString> cases[] = {
        {2, u"USER"_qs},
        {3, u"USER"_qs},
        {45, u"TABLE"_qs},
        {54, u"PACKAGE BODY"_qs},
        {61, u"MATERIALIZED VIEW"_qs},
        {62, u"MATERIALIZED VIEW LOG"_qs},
        {70, u"ROLLBACK SEGMENT"_qs},
        {72, u"DIRECTORY"_qs},
        {74, u"INDEX PARTITION"_qs},
        {71, QString()},
        {97, QString()},
        {255, QString()},
        {0, QString()},
        {1, QString()},
        {44, QString()},
        {75, QString()},
        {-1, QString()},
    };
    for (const auto &[kind, name] : cases)
        EXPECT_EQ(KindToObjectType(kind), name) << kind;
}

TEST(ObjectKind, EveryNamedKindRoundTrips)
{
    for (int kind = 0; kind < 300; ++kind) {
        const QString name = KindToObjectType(kind);
        if (name.isEmpty())
            continue;
        // 3 is the logged-on user's node: its name leads back to 2.
        EXPECT_EQ(ObjectTypeToKind(name), kind == 3 ? 2 : kind) << kind;
    }
}

TEST(FileNames, RemoveInvalidFileNameChars)
{
    const std::pair<QString, QString> cases[] = {
        {u"SCOTT.EMP.ini"_qs, u"SCOTT.EMP.ini"_qs},
        {u"a/b*c?d\\e:f<g>h\"i|j"_qs, u"abcdefghij"_qs},
        {u"%.%.ini"_qs, u"%.%.ini"_qs},
        {u"社員/表.ini"_qs, u"社員表.ini"_qs},
        // a character whose code page 932 trail byte is "\" stays whole
        {u"ソ表"_qs, u"ソ表"_qs},
        {u"../../etc/passwd"_qs, u"....etcpasswd"_qs},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(RemoveInvalidFileNameChars(in), out) << in.toStdString();
}

TEST(FileNames, UniqueFileName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.filePath(u"report.xlsx"_qs);
    auto touch = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };

    EXPECT_EQ(UniqueFileName(base), base);
    touch(base);
    EXPECT_EQ(UniqueFileName(base), dir.filePath(u"report01.xlsx"_qs));
    touch(dir.filePath(u"report01.xlsx"_qs));
    EXPECT_EQ(UniqueFileName(base), dir.filePath(u"report02.xlsx"_qs));
    // the first free number, not the one after the highest
    touch(dir.filePath(u"report03.xlsx"_qs));
    EXPECT_EQ(UniqueFileName(base), dir.filePath(u"report02.xlsx"_qs));

    // No extension; a dot in a folder name is no extension.
    QDir(dir.path()).mkdir(u"v1.0"_qs);
    const QString bare = dir.filePath(u"v1.0/COMMENT"_qs);
    touch(bare);
    EXPECT_EQ(UniqueFileName(bare), dir.filePath(u"v1.0/COMMENT01"_qs));
}

TEST(FileNames, UniqueFileNameWhenAllNumbersAreTaken)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile(dir.filePath(u"a.txt"_qs)).open(QIODevice::WriteOnly);
    for (int i = 1; i <= 99; ++i)
        QFile(dir.filePath(QString::asprintf("a%.2d.txt", i))).open(QIODevice::WriteOnly);
    EXPECT_EQ(UniqueFileName(dir.filePath(u"a.txt"_qs)), dir.filePath(u"a100.txt"_qs));
}

TEST(FileNames, ShortPathWithSlash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(ShortPathWithSlash(dir.path()), dir.path() + u'/');
    EXPECT_EQ(ShortPathWithSlash(dir.path() + u'/'), dir.path() + u'/');
    EXPECT_EQ(ShortPathWithSlash(dir.filePath(u"missing"_qs)), QString());
    EXPECT_EQ(ShortPathWithSlash(QString()), QString());
    QFile(dir.filePath(u"file"_qs)).open(QIODevice::WriteOnly);
    EXPECT_EQ(ShortPathWithSlash(dir.filePath(u"file"_qs)), QString());
}

TEST(SettingsFile, AChangeKeepsTheOtherKeysAndWritesWholeOrNotAtAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"S.T.ini"_qs);
    const auto read = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    // Missing, and nothing set: nothing is made.
    ChangeSettingsFile(path, [](QSettings &) {});
    EXPECT_FALSE(QFile::exists(path));
    {
        QSettings other(path, QSettings::IniFormat);
        other.setValue(u"COLWIDTH_V/名前; x"_qs, 123);
        other.setValue(u"WHERE/00"_qs, u"A = 'x, y'"_qs);
    }
    ChangeSettingsFile(path, [](QSettings &file) {
        EXPECT_EQ(file.value(u"WHERE/00"_qs).toString(), u"A = 'x, y'"_qs);
        file.setValue(u"WHERE/01"_qs, u"B = \"引用\""_qs);
    });
    {
        QSettings back(path, QSettings::IniFormat);
        EXPECT_EQ(back.value(u"COLWIDTH_V/名前; x"_qs).toInt(), 123);
        EXPECT_EQ(back.value(u"WHERE/00"_qs).toString(), u"A = 'x, y'"_qs);
        EXPECT_EQ(back.value(u"WHERE/01"_qs).toString(), u"B = \"引用\""_qs);
    }
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A file that may not be written is refused, named, and left as it was.
    const QByteArray before = read();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    try {
        ChangeSettingsFile(path, [](QSettings &file) { file.setValue(u"WHERE/02"_qs, u"C"_qs); });
        ADD_FAILURE() << "a read-only file was written";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(read(), before);
}

TEST(WhereHistory, RoundTripInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString temp = dir.filePath(u"temp/"_qs); // created on demand
    const QStringList conditions = {u"DEPTNO = 10"_qs, u"ENAME LIKE 'S%'"_qs,
                                    u"SAL > 1000 AND COMM IS NULL"_qs, u"名前 = '鈴木'"_qs,
                                    u"A = 1; B = 2, C = \"x\""_qs};
    SaveWhereHistory(temp, u"SCOTT"_qs, u"EMP"_qs, conditions);
    EXPECT_TRUE(QFile::exists(temp + u"SCOTT.EMP.ini"_qs));

    QStringList loaded = {u"stale"_qs};
    LoadWhereHistory(temp, u"SCOTT"_qs, u"EMP"_qs, loaded);
    EXPECT_EQ(loaded, conditions);

    // Another table has its own file.
    LoadWhereHistory(temp, u"SCOTT"_qs, u"DEPT"_qs, loaded);
    EXPECT_TRUE(loaded.isEmpty());
}

TEST(WhereHistory, KeepsTwentyAndLaterKeysSurvive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString temp = dir.path() + u'/';
    QStringList many;
    for (int i = 0; i < 25; ++i)
        many << u"C"_qs + QString::number(i);
    SaveWhereHistory(temp, u"S"_qs, u"T"_qs, many);
    {
        QSettings file(temp + u"S.T.ini"_qs, QSettings::IniFormat);
        file.beginGroup(u"WHERE"_qs);
        QStringList keys = file.childKeys();
        keys.sort();
        ASSERT_EQ(keys.size(), 20);
        EXPECT_EQ(keys.front(), u"00"_qs);
        EXPECT_EQ(keys.back(), u"19"_qs);
    }
    QStringList loaded;
    LoadWhereHistory(temp, u"S"_qs, u"T"_qs, loaded);
    EXPECT_EQ(loaded, many.mid(0, 20));

    // Three new lines overwrite 00 to 02; 03 to 19 keep the older ones.
    SaveWhereHistory(temp, u"S"_qs, u"T"_qs, {u"N0"_qs, u"N1"_qs, u"N2"_qs});
    LoadWhereHistory(temp, u"S"_qs, u"T"_qs, loaded);
    QStringList expected = {u"N0"_qs, u"N1"_qs, u"N2"_qs};
    expected += many.mid(3, 17);
    EXPECT_EQ(loaded, expected);
}

TEST(WhereHistory, EmptyValuesSkippedAndEmptyTableReadsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString temp = dir.path() + u'/';
    SaveWhereHistory(temp, u"S"_qs, u"T"_qs, {u"A"_qs, QString(), u"C"_qs});
    QStringList loaded;
    LoadWhereHistory(temp, u"S"_qs, u"T"_qs, loaded);
    EXPECT_EQ(loaded, (QStringList{u"A"_qs, u"C"_qs}));

    loaded = QStringList{u"x"_qs};
    LoadWhereHistory(temp, u"S"_qs, QString(), loaded);
    EXPECT_TRUE(loaded.isEmpty());
}

TEST(WhereHistory, FileNameIsCleanedAndPercentStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString temp = dir.path() + u'/';
    EXPECT_EQ(TableMemoryFileName(temp, u"%"_qs, u"%"_qs), temp + u"%.%.ini"_qs);
    SaveWhereHistory(temp, u"%"_qs, u"%"_qs, {u"find"_qs});
    EXPECT_TRUE(QFile::exists(temp + u"%.%.ini"_qs));

    // A table name cannot lead the file out of the work folder.
    SaveWhereHistory(temp, u".."_qs, u"/../x"_qs, {u"c"_qs});
    EXPECT_TRUE(QFile::exists(temp + u".....x.ini"_qs));
    QStringList loaded;
    LoadWhereHistory(temp, u".."_qs, u"/../x"_qs, loaded);
    EXPECT_EQ(loaded, QStringList{u"c"_qs});
}

TEST(WhereHistory, UsesInstalledWorkFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString temp = dir.filePath(u"work/"_qs);
    SubSettingsReaders r;
    r.tempDir = [temp] { return temp; };
    SubSettingsGuard guard(std::move(r));
    SaveWhereHistory(u"SCOTT"_qs, u"EMP"_qs, {u"X = 1"_qs});
    EXPECT_TRUE(QFile::exists(temp + u"SCOTT.EMP.ini"_qs));
    QStringList loaded;
    LoadWhereHistory(u"SCOTT"_qs, u"EMP"_qs, loaded);
    EXPECT_EQ(loaded, QStringList{u"X = 1"_qs});
}

TEST(WhereHistory, UsesTheWorkFolderSetting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SubSettingsGuard guard({});
    const QString saved = Settings().Option.TempDir;
    Settings().Option.TempDir = dir.filePath(u"temp/"_qs);
    SaveWhereHistory(u"SCOTT"_qs, u"DEPT"_qs, {u"DEPTNO = 10"_qs});
    QStringList loaded;
    LoadWhereHistory(u"SCOTT"_qs, u"DEPT"_qs, loaded);
    Settings().Option.TempDir = saved;
    EXPECT_TRUE(QFile::exists(dir.filePath(u"temp/SCOTT.DEPT.ini"_qs)));
    EXPECT_EQ(loaded, QStringList{u"DEPTNO = 10"_qs});
}

TEST(WhereHistory, SaveWithoutWorkFolderThrows)
{
    SubSettingsReaders r;
    r.tempDir = [] { return QString(); };
    SubSettingsGuard guard(std::move(r));
    EXPECT_THROW(SaveWhereHistory(u"S"_qs, u"T"_qs, {u"c"_qs}), std::runtime_error);
    QStringList loaded = {u"x"_qs};
    LoadWhereHistory(u"S"_qs, u"T"_qs, loaded);
    EXPECT_TRUE(loaded.isEmpty());
}
