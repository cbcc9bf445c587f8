// Loading and saving the settings through the store: round trips, stored
// forms that read as defaults, the version rule, the reserved words, the
// workspace and failing saves.

#include "test_settings_fixture.h"

#include "common/vnreserve.h"

#include "../platform/filebytes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <cstring>
#include <functional>

#include <sqlite3.h>

using namespace vn;
using namespace vn::test;
using internal::SettingDesc;
using internal::SettingType;

namespace {

QByteArray doubleBytes(double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    QByteArray b(8, '\0');
    qToLittleEndian(bits, b.data());
    return b;
}

// A value for every field that differs from its default and from the
// values of the other fields.
QVariant otherValue(const SettingDesc &d, const QVariant &def, int i)
{
    switch (d.Type) {
    case SettingType::Bool:
        return !def.toBool();
    case SettingType::Integer:
    case SettingType::Byte: {
        const qint64 lo = std::max<qint64>(d.Min, d.Type == SettingType::Byte ? 0 : -1000000);
        const qint64 hi = std::min<qint64>(d.Max, d.Type == SettingType::Byte ? 255 : 1000000);
        const qint64 d0 = def.toInt();
        qint64 v = lo + (d0 - lo + 1 + i % 7) % (hi - lo + 1);
        if (v == d0)
            v = v == hi ? lo : v + 1;
        return int(v);
    }
    case SettingType::Color:
        return uint(0x00102030u + uint(i));
    case SettingType::String:
        return QStringLiteral("値-%1-%2").arg(QLatin1StringView(d.Name)).arg(i);
    case SettingType::Float:
        return 45000.25 + i;
    case SettingType::StringList:
        return QStringList{QStringLiteral("ORCL=/u01/%1").arg(i), QStringLiteral("TEST=C:\\x y")};
    }
    return {};
}

} // namespace

class SettingsStore : public SettingsStoreTest
{};

TEST_F(SettingsStore, EveryFieldSurvivesARestart)
{
    TvnSettings s = load();
    const auto descs = internal::SettingDescriptors();
    int i = 0;
    for (const SettingDesc &d : descs)
        d.set(s, otherValue(d, d.get(s), i++));
    for (int k = 0; k < ShortcutCount; ++k)
        s.Shortcuts.Text[k] = k % 2 ? QStringLiteral("Ctrl+Shift+F%1").arg(k % 12 + 1) : QString();
    save(s, {});

    const TvnSettings back = load();
    i = 0;
    for (const SettingDesc &d : descs) {
        const QVariant expected = otherValue(d, d.get(DefaultSettings(folders)), i++);
        if (d.Flags & internal::NotWritten) {
            // Read, never written: the default stays.
            EXPECT_EQ(d.get(back), d.get(DefaultSettings(folders))) << d.Name;
            continue;
        }
        EXPECT_EQ(d.get(back), d.get(s)) << d.Key << "\\" << d.Name;
        EXPECT_NE(d.get(back), d.get(DefaultSettings(folders))) << d.Key << "\\" << d.Name;
    }
    for (int k = 0; k < ShortcutCount; ++k)
        EXPECT_EQ(back.Shortcuts.Text[k], s.Shortcuts.Text[k]) << ShortcutDefs[k].ValueName;
}

TEST_F(SettingsStore, ValuesAreStoredInTheirForms)
{
    TvnSettings s = load();
    s.Option.ShowDDL = true;
    s.Option.OpenMode = 2;
    s.ScriptOption.NameTable = {"ORCL=NT1", "TEST=NT2"};
    s.LastAutoSave = 45000.5;
    s.MemoProp.FontColor = 0xFF000008;
    save(s, {});

    platform::Registry raw;
    EXPECT_EQ(raw.readInteger(key(""), "ShowDDL"), 1);
    EXPECT_EQ(raw.readInteger(key(""), "OpenMode"), 2);
    EXPECT_EQ(raw.readString(key("TEXTOUT"), "NameTable"), QString("ORCL=NT1\r\nTEST=NT2"));
    EXPECT_EQ(raw.readBinary(key("PERFORM"), "LastAutoSave"), doubleBytes(45000.5));
    // A colour number is a 32-bit value.
    const auto color = raw.readInteger(key("EDITOR"), "FontColor");
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(quint32(*color), 0xFF000008u);
    // Values the program never writes.
    EXPECT_FALSE(raw.valueExists(key(""), "ExcelExt"));
    EXPECT_FALSE(raw.valueExists(key(""), "CLOB_TO_CHAR"));
    EXPECT_FALSE(raw.valueExists(key(""), "TimeFormatOracle"));
    EXPECT_FALSE(raw.valueExists(key(""), "DebugCompile"));
    EXPECT_FALSE(raw.valueExists(key(""), "RecreatingTable"));
}

TEST_F(SettingsStore, PasswordsAreNeverWritten)
{
    TvnSettings s = load();
    s.ExpOption.Pass = "exp-secret";
    s.ImpOption.Pass = "imp-secret";
    s.LoadOption.Pass = "ldr-secret";
    s.TrcOption.PlanPass = "plan-secret";
    s.DBTestOption.Password = "test-secret";
    save(s, {});

    platform::Registry raw;
    const struct
    {
        const char *key;
        const char *name;
    } places[] = {{"EXPORT", "Pass"},
                  {"IMPORT", "Pass"},
                  {"LOADER", "Pass"},
                  {"TRACE", "PlanPass"},
                  {"DBTEST", "Password"}};
    for (const auto &p : places)
        EXPECT_FALSE(raw.valueExists(key(p.key), p.name)) << p.key << "\\" << p.name;
    // No stored text anywhere holds one of them.
    for (const SettingDesc &d : internal::SettingDescriptors()) {
        const auto text = raw.readString(key(d.Key), d.Name);
        if (text) {
            EXPECT_FALSE(text->contains("secret")) << d.Key << "\\" << d.Name;
        }
    }
}

struct StoredForm
{
    const char *name;
    const char *key;
    const char *value;
    // What the test writes: 'i' integer, 's' text, 'b' binary (hex bytes).
    char form;
    qint64 integer;
    const char *text;
    QVariant expected; // invalid: the field's default
};

void PrintTo(const StoredForm &c, std::ostream *os)
{
    *os << c.name;
}

class StoredForms : public SettingsStore, public ::testing::WithParamInterface<StoredForm>
{};

TEST_P(StoredForms, ReadAs)
{
    const StoredForm &c = GetParam();
    {
        platform::Registry raw;
        if (c.form == 'i')
            raw.writeInteger(key(c.key), c.value, c.integer);
        else if (c.form == 's')
            raw.writeString(key(c.key), c.value, QString::fromUtf8(c.text));
        else
            raw.writeBinary(key(c.key), c.value, QByteArray::fromHex(c.text));
    }
    const TvnSettings s = load();
    const SettingDesc *d = findDesc(c.key, c.value);
    ASSERT_NE(d, nullptr);
    const QVariant expected =
        c.expected.isValid() ? c.expected : d->get(DefaultSettings(folders));
    EXPECT_EQ(d->get(s), expected) << d->get(s).toString().toStdString();
}

const QString LE_1_5 = QString::fromLatin1(doubleBytes(1.5).toHex());

INSTANTIATE_TEST_SUITE_P(
    Settings, StoredForms,
    ::testing::Values(
        StoredForm{"BoolTwoIsTrue", "", "ShowDDL", 'i', 2, "", true},
        StoredForm{"BoolMinusOneIsTrue", "", "ShowDDL", 'i', -1, "", true},
        StoredForm{"BoolZeroIsFalse", "", "Find", 'i', 0, "", false},
        StoredForm{"BoolAsTextIsDefault", "", "Find", 's', 0, "0", {}},
        StoredForm{"BoolAsBinaryIsDefault", "", "Find", 'b', 0, "00000000", {}},
        StoredForm{"IntegerAsTextIsDefault", "", "SQLBuf", 's', 0, "64", {}},
        StoredForm{"IntegerBeyond32BitsIsDefault", "", "OutputBuf", 'i', 1LL << 40, "", {}},
        StoredForm{"IntegerStored", "", "OutputBuf", 'i', 1000000, "", 1000000},
        StoredForm{"EmptyTextIsDefault", "", "PlanTable", 's', 0, "", {}},
        StoredForm{"TextStored", "", "PlanTable", 's', 0, "MY_PLAN", "MY_PLAN"},
        StoredForm{"TextAsIntegerIsDefault", "", "PlanTable", 'i', 7, "", {}},
        StoredForm{"ValueNameInAnyCase", "", "TYPEMVIEWLOG", 'i', 0, "", false},
        StoredForm{"FloatOfFourBytesIsDefault", "PERFORM", "LastAutoSave", 'b', 0, "0000c03f", {}},
        StoredForm{"FloatAsIntegerIsDefault", "PERFORM", "LastAutoSave", 'i', 3, "", {}},
        StoredForm{"FloatOfEightBytes", "PERFORM", "LastAutoSave", 'b', 0, "000000000000f83f", 1.5},
        StoredForm{"ChoiceOutOfRangeIsDefault", "", "OpenMode", 'i', 7, "", {}},
        StoredForm{"ChoiceInRange", "", "OpenMode", 'i', 2, "", 2},
        StoredForm{"NegativeCountIsDefault", "", "SQLBuf", 'i', -5, "", {}},
        StoredForm{"ZeroColumnWidthIsDefault", "", "DataColWidthV", 'i', 0, "", {}},
        StoredForm{"FormatterChoiceOutOfRange", "FORMAT", "ReserveTrans", 'i', 3, "", {}},
        StoredForm{"ScriptSchemaChoice", "TEXTOUT", "Schema", 'i', 3, "", 3},
        StoredForm{"ColourWrittenUnsigned", "EDITOR", "FontColor", 'i', 0xFF00000FLL, "",
                   0xFF00000Fu},
        StoredForm{"ColourWrittenSigned", "EDITOR", "Color", 'i', -16777211, "", 0xFF000005u},
        StoredForm{"ListOfTwoLines", "TEXTOUT", "NameTable", 's', 0, "A=1\r\nB=2",
                   QStringList{"A=1", "B=2"}},
        StoredForm{"ListEndingWithLineBreak", "LOCK", "AlertPath", 's', 0, "A=/x\r\n",
                   QStringList{"A=/x"}},
        StoredForm{"ListAsIntegerIsDefault", "TRACE", "Path", 'i', 1, "", {}}),
    [](const ::testing::TestParamInfo<StoredForm> &info) { return info.param.name; });

// An integer set by hand outside what the program can use: this run uses
// the default, and an exit that did not change the setting keeps the value.
TEST_F(SettingsStore, OutOfRangeIntegersAreKeptAsStored)
{
    const struct
    {
        const char *key;
        const char *name;
        qint64 stored;
    } cases[] = {
        {"", "TreeSort", 2},
        {"", "OutputBuf", -1},
        {"", "OpenMode", 7},      // a choice number (Byte)
        {"", "PasteTitle", 300},  // beyond a Byte
        {"FORMAT", "ReserveTrans", 3},
        {"PRINTOPTION", "FontSize", 0},
    };
    {
        platform::Registry raw;
        for (const auto &c : cases)
            raw.writeInteger(key(c.key), c.name, c.stored);
    }
    const TvnSettings defaults = DefaultSettings(folders);
    TvnSettings s = load();
    for (const auto &c : cases) {
        const SettingDesc *d = findDesc(c.key, c.name);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->get(s), d->get(defaults)) << c.name;
    }
    save(s, {});
    {
        platform::Registry raw;
        for (const auto &c : cases)
            EXPECT_EQ(raw.readInteger(key(c.key), c.name), c.stored) << c.name;
    }

    // A value the user chose is written, and is what the next start reads.
    s = load();
    s.Option.TreeSort = 1;
    s.FormatOption.ReserveTrans = 2;
    save(s, {});
    platform::Registry raw;
    EXPECT_EQ(raw.readInteger(key(""), "TreeSort"), 1);
    EXPECT_EQ(raw.readInteger(key("FORMAT"), "ReserveTrans"), 2);
    EXPECT_EQ(raw.readInteger(key(""), "OutputBuf"), -1);
    EXPECT_EQ(load().FormatOption.ReserveTrans, 2);
}

TEST_F(SettingsStore, AnUnreadableStoreGivesEveryDefault)
{
    TvnSettings changed = load();
    changed.Option.SQLBuf = 99;
    changed.PrintOption.FontName = "Serif";
    changed.MemoProp.EOFColor = 0x000000FF;
    save(changed, {"MYWORD"});

    FaultyRegistry reg;
    reg.failReads = true;
    TvnSettings s;
    QStringList words;
    LoadSettings(reg, secrets, folders, s, words);
    const TvnSettings defaults = DefaultSettings(folders);
    for (const SettingDesc &d : internal::SettingDescriptors())
        EXPECT_EQ(d.get(s), d.get(defaults)) << d.Key << "\\" << d.Name;
    for (int k = 0; k < ShortcutCount; ++k)
        EXPECT_EQ(s.Shortcuts.Text[k], defaults.Shortcuts.Text[k]);
}

TEST_F(SettingsStore, ACorruptStoreFileGivesDefaultsWithoutError)
{
    QFile file(platform::Registry::filePathFor(platform::Registry::Root::CurrentUser));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x5a'));
    file.close();

    TvnSettings s;
    QStringList words;
    QString error;
    EXPECT_NO_THROW({
        TvnRegistry reg;
        error = LoadSettings(reg, secrets, folders, s, words);
    });
    // Told, so that the user learns why every setting is back at its default.
    EXPECT_TRUE(error.contains(file.fileName())) << error.toStdString();
    EXPECT_EQ(s.Option.PlanTable, "PLAN_TABLE");
    EXPECT_EQ(s.FormatOption.Indent, 4);
    EXPECT_EQ(words.size(), 961);

    // Saving over it fails loudly and leaves the damaged file for repair.
    TvnRegistry reg;
    EXPECT_THROW(SaveSettings(reg, secrets, s, words), platform::RegistryError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(4096, '\x5a'));
}

TEST_F(SettingsStore, AStartSetsADamagedStoreAsideAndGoesOnInANewOne)
{
    TvnSettings mine = load();
    mine.Option.PlanTable = QStringLiteral("MY_PLANS");
    mine.FormatOption.Indent = 7;
    save(mine, {});
    const QString path = platform::Registry::filePathFor(platform::Registry::Root::CurrentUser);
    const QByteArray sound = readAll(path);
    ASSERT_GT(sound.size(), 4 * 4096);

    struct Case {
        const char *what;
        std::function<QByteArray(QByteArray)> damage;
    };
    const Case cases[] = {
        {"garbage header", [](QByteArray b) { return b.replace(0, 100, QByteArray(100, 'x')); }},
        {"pages overwritten",
         [](QByteArray b) { return b.replace(4096, 2 * 4096, QByteArray(2 * 4096, '\xa5')); }},
        {"cut in half", [](QByteArray b) { return b.left(b.size() / 2); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray damaged = c.damage(sound);
        ASSERT_TRUE(writeAll(path, damaged));
        TvnSettingsStart start;
        TvnSettings s;
        QStringList words;
        {
            TvnRegistry reg;
            EXPECT_NO_THROW(start = LoadSettingsAtStart(reg, secrets, folders, s, words));
        }
        EXPECT_TRUE(start.Error.contains(path)) << start.Error.toStdString();
        ASSERT_FALSE(start.SetAsideAs.isEmpty());
        EXPECT_NE(start.SetAsideAs, path);
        EXPECT_EQ(readAll(start.SetAsideAs), damaged);
        ASSERT_TRUE(QFile::remove(start.SetAsideAs));
        EXPECT_EQ(s.Option.PlanTable, QStringLiteral("PLAN_TABLE"));
        EXPECT_EQ(s.FormatOption.Indent, 4);
        // What this run saves lands in a new file and is there next time.
        s.FormatOption.Indent = 9;
        save(s, words);
        EXPECT_EQ(load().FormatOption.Indent, 9);
        ASSERT_TRUE(writeAll(path, sound));
    }
}

TEST_F(SettingsStore, AStartLeavesAWholeStoreItCannotReadWhereItIs)
{
    save(load(), {});
    const QString path = platform::Registry::filePathFor(platform::Registry::Root::CurrentUser);
    {
        // As a newer version of the program leaves it.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const QByteArray newer = readAll(path);
    TvnRegistry reg;
    TvnSettings s;
    QStringList words;
    const TvnSettingsStart start = LoadSettingsAtStart(reg, secrets, folders, s, words);
    EXPECT_TRUE(start.Error.contains(path)) << start.Error.toStdString();
    EXPECT_TRUE(start.SetAsideAs.isEmpty());
    EXPECT_EQ(readAll(path), newer);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});

    // A sound store: nothing to tell.
    ASSERT_TRUE(QFile::remove(path));
    save(load(), {});
    TvnRegistry fresh;
    EXPECT_EQ(LoadSettingsAtStart(fresh, secrets, folders, s, words).Error, QString());
}

TEST_F(SettingsStore, ReadersNeverThrow)
{
    FaultyRegistry reg;
    reg.failReads = true;
    EXPECT_TRUE(reg.ReadBoolDef("X", true));
    EXPECT_EQ(reg.ReadIntegerDef("X", 7), 7);
    EXPECT_EQ(reg.ReadFloatDef("X", 2.5), 2.5);
    EXPECT_EQ(reg.ReadStringDef("X", "d"), "d");
    EXPECT_FALSE(reg.ReadStringOpt("X").has_value());
}

// ---- Version rule ----------------------------------------------------------

struct VersionCase
{
    const char *name;
    std::optional<qint64> stored;
    bool guiRemoved;
};

void PrintTo(const VersionCase &c, std::ostream *os)
{
    *os << c.name;
}

class VersionRule : public SettingsStore, public ::testing::WithParamInterface<VersionCase>
{};

TEST_P(VersionRule, OldLayoutsRemovedOnce)
{
    const VersionCase &c = GetParam();
    {
        platform::Registry raw;
        if (c.stored)
            raw.writeInteger(key(""), "Version", *c.stored);
        raw.writeInteger(key("GUI\\MAIN"), "Width", 800);
        raw.writeInteger(key("GUI\\OBJECT\\SUB"), "Left", 3);
        raw.writeString(key("DATABASE"), "0", "kept");
    }
    load();
    {
        platform::Registry raw;
        EXPECT_EQ(raw.keyExists(key("GUI")), !c.guiRemoved);
        EXPECT_EQ(raw.keyExists(key("GUI\\OBJECT\\SUB")), !c.guiRemoved);
        EXPECT_EQ(raw.readString(key("DATABASE"), "0"), QString("kept"));
        EXPECT_EQ(raw.readInteger(key(""), "Version"),
                  c.guiRemoved ? SettingsVersion : c.stored.value());
        // Layouts written after the first start stay.
        raw.writeInteger(key("GUI\\MAIN"), "Width", 640);
    }
    TvnSettings s = load();
    save(s, {});
    load();
    platform::Registry raw;
    EXPECT_EQ(raw.readInteger(key("GUI\\MAIN"), "Width"), 640);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, VersionRule,
    ::testing::Values(VersionCase{"Missing", std::nullopt, true},
                      VersionCase{"V80003", 80003, true}, VersionCase{"V80004", 80004, false},
                      VersionCase{"V90000", 90000, false}),
    [](const ::testing::TestParamInfo<VersionCase> &info) { return info.param.name; });

// ---- Reserved words --------------------------------------------------------

TEST_F(SettingsStore, UserWordsJoinTheBuiltinWordsSorted)
{
    {
        platform::Registry raw;
        raw.writeString(key("RESERVE"), "MYTABLE_FN", "ignored data");
        raw.writeInteger(key("RESERVE"), "zz_last", 1);
    }
    QStringList words;
    const TvnSettings s = load(&words);
    EXPECT_EQ(words.size(), 963);
    EXPECT_TRUE(words.contains("MYTABLE_FN"));
    EXPECT_TRUE(words.contains("zz_last"));
    EXPECT_EQ(words.first(), "ABS");
    EXPECT_EQ(words.last(), "zz_last");
    EXPECT_EQ(s.MemoProp.ReserveWordList, words);
    for (qsizetype i = 1; i < words.size(); ++i)
        EXPECT_LE(words[i - 1].compare(words[i], Qt::CaseInsensitive), 0)
            << words[i - 1].toStdString() << " " << words[i].toStdString();
}

TEST_F(SettingsStore, ReserveKeepsOnlyTheUsersWordsAndNeverDoubles)
{
    QStringList words;
    load(&words);
    words << "MYWORD" << "Other_Word";
    TvnSettings s = load();
    save(s, words);
    {
        platform::Registry raw;
        QStringList stored = raw.valueNames(key("RESERVE"));
        stored.sort(Qt::CaseInsensitive);
        EXPECT_EQ(stored, (QStringList{"MYWORD", "Other_Word"}));
        EXPECT_EQ(raw.readString(key("RESERVE"), "MYWORD"), QString(""));
    }
    // Three restarts later the list is still the same size.
    for (int round = 0; round < 3; ++round) {
        s = load(&words);
        save(s, words);
    }
    EXPECT_EQ(words.size(), 963);
    // A store written by an older version holds the built-in words as well.
    {
        platform::Registry raw;
        raw.writeString(key("RESERVE"), "SYSDATE", "");
        raw.writeString(key("RESERVE"), "decode", "");
    }
    load(&words);
    EXPECT_EQ(words.size(), 963);
    EXPECT_EQ(words.filter(QRegularExpression("^sysdate$", QRegularExpression::CaseInsensitiveOption))
                  .size(),
              1);
}

TEST_F(SettingsStore, ARemovedWordLeavesTheStore)
{
    QStringList words;
    TvnSettings s = load(&words);
    save(s, words + QStringList{"GONE", "STAYS"});
    s = load(&words);
    words.removeAll("GONE");
    save(s, words);
    platform::Registry raw;
    EXPECT_EQ(raw.valueNames(key("RESERVE")), QStringList{"STAYS"});
}

TEST_F(SettingsStore, AFailedRewriteKeepsTheOldWordsAndSettings)
{
    QStringList words;
    TvnSettings s = load(&words);
    s.PrintOption.LeftMargin = 11;
    save(s, words + QStringList{"OLD1", "OLD2"});

    s = load(&words);
    s.PrintOption.LeftMargin = 33;
    words << "NEW1";
    {
        FaultyRegistry reg;
        reg.failWrite = [](const QString &k, const QString &n) {
            return k.endsWith("\\RESERVE") && n == "NEW1";
        };
        EXPECT_THROW(SaveSettings(reg, secrets, s, words), platform::RegistryError);
    }
    QStringList back;
    const TvnSettings after = load(&back);
    EXPECT_TRUE(back.contains("OLD1"));
    EXPECT_TRUE(back.contains("OLD2"));
    EXPECT_FALSE(back.contains("NEW1"));
    EXPECT_EQ(after.PrintOption.LeftMargin, 11);
}

TEST_F(SettingsStore, AFailingSaveIsReportedAndKeepsEarlierContents)
{
    TvnSettings s = load();
    s.FormatOption.Indent = 2;
    save(s, {});

    s.FormatOption.Indent = 8;
    s.Option.PlanTable = "OTHER_PLAN";
    FaultyRegistry reg;
    int writes = 0;
    reg.failWrite = [&writes](const QString &, const QString &) { return ++writes > 40; };
    EXPECT_THROW(SaveSettings(reg, secrets, s, {}), platform::RegistryError);

    const TvnSettings after = load();
    EXPECT_EQ(after.FormatOption.Indent, 2);
    EXPECT_EQ(after.Option.PlanTable, "PLAN_TABLE");
}

TEST_F(SettingsStore, SavingToAReadOnlyStoreThrows)
{
    TvnRegistry machine(platform::Registry::Root::LocalMachine);
    const TvnSettings s = DefaultSettings(folders);
    EXPECT_THROW(SaveSettings(machine, secrets, s, {}), platform::RegistryError);
}

// ---- Shortcuts -------------------------------------------------------------

TEST_F(SettingsStore, ARemovedShortcutStaysRemoved)
{
    TvnSettings s = load();
    ASSERT_EQ(s.Shortcuts.value(u"actEditCopy"), "Ctrl+C");
    s.Shortcuts.setValue(u"actEditCopy", QString());
    s.Shortcuts.setValue(u"actDBCommit", "Ctrl+Shift+C");
    save(s, {});
    s = load();
    EXPECT_EQ(s.Shortcuts.value(u"actEditCopy"), QString());
    EXPECT_EQ(s.Shortcuts.value(u"actDBCommit"), "Ctrl+Shift+C");
    s.Shortcuts.setValue(u"actDBCommit", QString());
    save(s, {});
    s = load();
    EXPECT_EQ(s.Shortcuts.value(u"actDBCommit"), QString());
    EXPECT_EQ(s.Shortcuts.value(u"actEditCopy"), QString());
}

TEST_F(SettingsStore, AShortcutThatIsNoKeyOrMissingGivesTheDefault)
{
    {
        platform::Registry raw;
        raw.writeString(key("SHORTCUT"), "EditFind", "Ctrl+NoSuchKey");
        raw.writeInteger(key("SHORTCUT"), "EditCut", 5);
        raw.writeString(key("SHORTCUT"), "ViewSQL", "F9");
    }
    const TvnSettings s = load();
    EXPECT_EQ(s.Shortcuts.value(u"actEditFind"), "Ctrl+F");
    EXPECT_EQ(s.Shortcuts.value(u"actEditCut"), "Ctrl+X");
    EXPECT_EQ(s.Shortcuts.value(u"actViewSQL"), "F9");
    EXPECT_EQ(s.Shortcuts.value(u"actEditJump"), "Ctrl+G");
}

// ---- Editor ----------------------------------------------------------------

TEST_F(SettingsStore, EditorLoadSetsTheFixedPropertiesAndMarks)
{
    {
        platform::Registry raw;
        raw.writeInteger(key("EDITOR"), "EOFColor", 0x000000FF);
        raw.writeInteger(key("EDITOR"), "TABColor", 0x1FFFFFFF);
        raw.writeInteger(key("EDITOR"), "CommentColor", 0x00FF00FF);
    }
    TvnSettings s;
    s.MemoProp.CommentMarker = "#";
    s.MemoProp.Brackets.clear();
    s.MemoProp.LeftMargin = 9;
    TvnRegistry reg;
    QStringList words;
    LoadSettings(reg, secrets, folders, s, words);
    const TvnMemoProp &p = s.MemoProp;
    EXPECT_TRUE(TvnMemoProp::MarkVisible(p.EOFColor));
    EXPECT_FALSE(TvnMemoProp::MarkVisible(p.TABColor));
    EXPECT_FALSE(TvnMemoProp::MarkVisible(p.ULColor));
    EXPECT_TRUE(TvnMemoProp::MarkVisible(p.CRColor));
    EXPECT_EQ(p.CommentMarker, "--");
    EXPECT_EQ(p.QuoteMark, "'");
    EXPECT_EQ(p.DoubleQuoteMark, "\"");
    EXPECT_EQ(p.LeftMargin, 2);
    EXPECT_EQ(p.LineNumberDigits, 5);
    EXPECT_EQ(p.LineNumberColor, clBtnFace);
    ASSERT_EQ(p.Brackets.size(), 1);
    EXPECT_EQ(p.Brackets[0].Open, "/*");
    EXPECT_EQ(p.Brackets[0].Close, "*/");
    EXPECT_EQ(p.Brackets[0].Color, 0x00FF00FFu);
    EXPECT_EQ(p.Brackets[0].BkColor, clNone);
    EXPECT_EQ(p.ReserveWordList, words);
}

// ---- Export choices --------------------------------------------------------

TEST_F(SettingsStore, ExportKindAndStatisticsAreKeptApart)
{
    TvnSettings s = load();
    s.ExpOption.IncType = 3;
    s.ExpOption.Statistics = 1;
    save(s, {});
    s = load();
    EXPECT_EQ(s.ExpOption.IncType, 3);
    EXPECT_EQ(s.ExpOption.Statistics, 1);
}

// ---- Workspace -------------------------------------------------------------

TEST_F(SettingsStore, WorkspaceOfTwelveEntries)
{
    QList<TvnWorkSpace> list;
    for (int i = 0; i < 12; ++i)
        list.append({45 + i, QStringLiteral("表%1").arg(i), "SCOTT", QStringLiteral("T%1").arg(i),
                     "SCOTT @ ORCL"});
    {
        TvnRegistry reg;
        SaveWorkSpace(reg, list);
    }
    platform::Registry raw;
    QStringList names = raw.keyNames(key("WORKSPACE"));
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    QStringList expected;
    for (int i = 0; i < 12; ++i)
        expected << QString::number(i);
    EXPECT_EQ(names, expected);

    TvnRegistry reg;
    QList<TvnWorkSpace> back = LoadWorkSpace(reg);
    ASSERT_EQ(back.size(), 12);
    std::sort(back.begin(), back.end(),
              [](const TvnWorkSpace &a, const TvnWorkSpace &b) { return a.ObjectType < b.ObjectType; });
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(back[i].ObjectType, list[i].ObjectType);
        EXPECT_EQ(back[i].Title, list[i].Title);
        EXPECT_EQ(back[i].Schema, list[i].Schema);
        EXPECT_EQ(back[i].ObjectName, list[i].ObjectName);
        EXPECT_EQ(back[i].Connect, list[i].Connect);
    }
}

TEST_F(SettingsStore, WorkspaceRewriteReplacesOldEntries)
{
    TvnRegistry reg;
    SaveWorkSpace(reg, QList<TvnWorkSpace>(5, {46, "a", "b", "c", "d"}));
    SaveWorkSpace(reg, {{47, "x", "y", "z", "w"}});
    const QList<TvnWorkSpace> back = LoadWorkSpace(reg);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].ObjectType, 47);
    EXPECT_EQ(back[0].Title, "x");
}

TEST_F(SettingsStore, WorkspaceEntryWithoutValuesIsATable)
{
    {
        platform::Registry raw;
        raw.createKey(key("WORKSPACE\\0"));
        raw.writeString(key("WORKSPACE\\1"), "Title", "only a title");
    }
    TvnRegistry reg;
    const QList<TvnWorkSpace> back = LoadWorkSpace(reg);
    ASSERT_EQ(back.size(), 2);
    for (const TvnWorkSpace &w : back)
        EXPECT_EQ(w.ObjectType, 45);
}

TEST_F(SettingsStore, AFailedWorkspaceRewriteKeepsTheOldEntries)
{
    {
        TvnRegistry reg;
        SaveWorkSpace(reg, {{46, "old", "S", "O", "C"}, {47, "old2", "S", "O", "C"}});
    }
    FaultyRegistry reg;
    reg.failWrite = [](const QString &k, const QString &) { return k.endsWith("\\1"); };
    EXPECT_THROW(SaveWorkSpace(reg, {{50, "new", "", "", ""}, {51, "new2", "", "", ""}}),
                 platform::RegistryError);
    TvnRegistry fresh;
    EXPECT_EQ(LoadWorkSpace(fresh).size(), 2);
}

TEST_F(SettingsStore, AWorkspaceChangeKeepsTheOrderAndWhatTheStoreGainedMeanwhile)
{
    QList<TvnWorkSpace> list;
    for (int i = 0; i < 12; ++i)
        list.append({45, QStringLiteral("T%1").arg(i), "S", QStringLiteral("T%1").arg(i), "C"});
    TvnRegistry mine;
    SaveWorkSpace(mine, list);
    {
        // Another copy of the program adds an entry after this one read.
        TvnRegistry other;
        ChangeWorkSpace(other, [](QList<TvnWorkSpace> &l) { l.append({46, "V", "S", "V", "C"}); });
    }
    const QList<TvnWorkSpace> back = ChangeWorkSpace(mine, [](QList<TvnWorkSpace> &l) {
        l[10].Title = "renamed";
        l.removeAt(2);
    });
    QStringList titles;
    for (const TvnWorkSpace &w : LoadWorkSpace(mine))
        titles << w.Title;
    EXPECT_EQ(titles, QStringList({"T0", "T1", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "renamed",
                                   "T11", "V"}));
    EXPECT_EQ(back, LoadWorkSpace(mine));
    // A change that changes nothing writes nothing.
    FaultyRegistry faulty;
    faulty.failWrite = [](const QString &, const QString &) { return true; };
    EXPECT_EQ(ChangeWorkSpace(faulty, [](QList<TvnWorkSpace> &) {}), back);
    faulty.failWrite = [](const QString &k, const QString &) { return k.endsWith("\\3"); };
    EXPECT_THROW(ChangeWorkSpace(faulty, [](QList<TvnWorkSpace> &l) { l.removeFirst(); }),
                 platform::RegistryError);
    EXPECT_EQ(LoadWorkSpace(mine), back);
}

// ---- One group at a time ---------------------------------------------------

TEST_F(SettingsStore, AConfirmedGroupIsWrittenAtOnceAndAlone)
{
    TvnSettings s = load();
    s.FormatOption.Indent = 7;
    s.PrintOption.LeftMargin = 5;
    s.Shortcuts.setValue(u"actEditFind", "Ctrl+Shift+F");
    {
        TvnRegistry reg;
        SaveSettingsGroup(reg, secrets, "format", s);
        SaveSettingsGroup(reg, secrets, "SHORTCUT", s);
    }
    const TvnSettings back = load();
    EXPECT_EQ(back.FormatOption.Indent, 7);
    EXPECT_EQ(back.Shortcuts.value(u"actEditFind"), "Ctrl+Shift+F");
    EXPECT_EQ(back.PrintOption.LeftMargin, 20);
    platform::Registry raw;
    EXPECT_FALSE(raw.keyExists(key("PRINTOPTION")));
    TvnRegistry reg;
    EXPECT_THROW(SaveSettingsGroup(reg, secrets, "RESERVE", s), std::invalid_argument);
    EXPECT_THROW(SaveSettingsGroup(reg, secrets, "NOSUCH", s), std::invalid_argument);
}

namespace {

// A store that, at one read of a load, lets another instance of the program
// save its settings.
class SettingsRaceRegistry : public TvnRegistry
{
public:
    int saveAtRead = 0;
    std::function<void()> otherSaves;

protected:
    std::optional<qint64> rawInteger(const QString &k, const QString &n) const override
    {
        if (++m_reads == saveAtRead && otherSaves)
            otherSaves();
        return TvnRegistry::rawInteger(k, n);
    }

private:
    mutable int m_reads = 0;
};

} // namespace

TEST_F(SettingsStore, ALoadMeetingAnotherInstancesSaveReadsOneWholeState)
{
    const auto descs = internal::SettingDescriptors();
    TvnSettings first = load();
    int i = 0;
    for (const SettingDesc &d : descs)
        d.set(first, otherValue(d, d.get(first), i++));
    save(first, {});
    // Every field other again: a mix of the two would show.
    TvnSettings second = first;
    i = 1000;
    for (const SettingDesc &d : descs)
        d.set(second, otherValue(d, d.get(first), i++));

    // The first read comes before the settings' own; the others among them.
    for (const int at : {1, 40, 120}) {
        SCOPED_TRACE(at);
        save(first, {});
        bool landed = false;
        SettingsRaceRegistry reg;
        reg.saveAtRead = at;
        reg.otherSaves = [&] {
            // The other instance cannot wait here (one thread): it gives up
            // at once instead of after its busy timeout.
            TvnRegistry other;
            other.setBusyTimeout(0);
            try {
                SaveSettings(other, secrets, second, {});
                landed = true;
            } catch (const platform::RegistryError &) {
            }
        };
        TvnSettings s;
        QStringList words;
        EXPECT_EQ(LoadSettings(reg, secrets, folders, s, words), QString());
        const TvnSettings &whole = landed ? second : first;
        for (const SettingDesc &d : descs)
            if (!(d.Flags & internal::NotWritten))
                EXPECT_EQ(d.get(s), d.get(whole)) << d.Key << "\\" << d.Name;
    }
    // Saved after the load, it is what the next load reads.
    save(second, {});
    const TvnSettings back = load();
    for (const SettingDesc &d : descs)
        if (!(d.Flags & internal::NotWritten))
            EXPECT_EQ(d.get(back), d.get(second)) << d.Key << "\\" << d.Name;
}

TEST_F(SettingsStore, ASaveOfChangesKeepsWhatAnotherCopyWroteMeanwhile)
{
    TvnSettings start = load();
    start.AlertPathList = {u"ORCL=/a"_qs, u"TEST=/b"_qs};
    save(start, {u"KEPTWORD"_qs, u"GONEWORD"_qs});
    // Both copies start from the same store.
    QStringList loadedWords, otherWords;
    const TvnSettings loaded = load(&loadedWords);
    TvnSettings other = load(&otherWords);
    // The other copy closes first: its changes are in the store.
    TvnSettings before = other;
    other.Option.ShowNull = false;
    other.PrintOption.LeftMargin = 33;
    other.AlertPathList << u"PROD=/c"_qs;
    other.Shortcuts.setValue(u"actEditFind", "Ctrl+Shift+F");
    {
        TvnRegistry reg;
        SaveSettingsChanges(reg, secrets, before, otherWords, other, otherWords + QStringList{u"OTHERWORD"_qs});
    }
    // This copy changed other settings and entries.
    TvnSettings mine = loaded;
    mine.Option.RowSelect = true;
    mine.AlertPathList = {u"TEST=/b"_qs, u"DEV=/d"_qs};
    QStringList myWords = loadedWords;
    myWords.removeAll(u"GONEWORD"_qs);
    myWords << u"MYWORD"_qs;
    {
        TvnRegistry reg;
        SaveSettingsChanges(reg, secrets, loaded, loadedWords, mine, myWords);
    }
    QStringList words;
    const TvnSettings back = load(&words);
    EXPECT_TRUE(back.Option.RowSelect);
    EXPECT_FALSE(back.Option.ShowNull);
    EXPECT_EQ(back.PrintOption.LeftMargin, 33);
    EXPECT_EQ(back.Shortcuts.value(u"actEditFind"), "Ctrl+Shift+F");
    // Lists change by their entries: each copy's additions and removals.
    EXPECT_EQ(back.AlertPathList, (QStringList{u"TEST=/b"_qs, u"PROD=/c"_qs, u"DEV=/d"_qs}));
    EXPECT_EQ(UserReservedWords(words), (QStringList{u"KEPTWORD"_qs, u"MYWORD"_qs, u"OTHERWORD"_qs}));
}

TEST_F(SettingsStore, ASaveOfChangesStillWritesWhatTheStoreLacks)
{
    const TvnSettings loaded = load();
    {
        TvnRegistry reg;
        SaveSettingsChanges(reg, secrets, loaded, {}, loaded, {});
    }
    platform::Registry raw;
    EXPECT_TRUE(raw.valueExists(key(QString()), u"TempDir"_qs));
    EXPECT_TRUE(raw.valueExists(key(u"PRINTOPTION"_qs), u"LeftMargin"_qs));
    EXPECT_TRUE(raw.valueExists(key(u"SHORTCUT"_qs), u"EditFind"_qs));
}
