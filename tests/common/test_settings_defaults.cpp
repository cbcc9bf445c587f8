// Every stored setting of a first start: key, value name, stored form and
// default, written out here on their own so that a wrong name, form or
// default in the settings table shows.

#include "test_settings_fixture.h"

#include <QKeySequence>
#include <QSet>

using namespace vn;
using namespace vn::test;
using internal::SettingType;

namespace {

// These letters are what typeCode() returns and what each Row states, so one column of the table
// names a setting's stored form.
constexpr char B = 'B'; // Boolean
constexpr char I = 'I'; // Integer
constexpr char Y = 'Y'; // Byte
// Colour rows hold unsigned literals, and sameValue compares them through toUInt rather than
// toInt.
constexpr char C = 'C'; // colour number (Integer)
constexpr char S = 'S'; // String
constexpr char F = 'F'; // Float
// L rows compare as whole string lists, so both order and count must match.
constexpr char L = 'L'; // string list in one text

// One setting as the store lists it. key is the group and is empty for the top-level group.
// findDesc matches both key and name without regard to case.
struct Row
{
    const char *key;
    const char *name;
    char type;
    QVariant value; // "{DOCS}", "{DATA}" and "{HOME}" stand for the folders
};

// The four font-name rows that use the same font share this value; the EDITOR group has its own
// font name instead.
const QString MS = QStringLiteral("ＭＳ ゴシック");

// Built once as a function-local static and returned by reference. The first test compares its
// size with the descriptor count, so a row here must be added or removed together with its
// settings descriptor.
const std::vector<Row> &expectedDefaults()
{
    // Placeholders are joined straight onto what follows them. For example, "{DATA}temp/" becomes
    // DataDir + "temp/", which is a valid path only because the folders end in '/'. TrcPgm's
    // "{HOME}/bin/tkprof" supplies its own slash instead.
    static const std::vector<Row> rows = {
        {"", "TreeSort", I, 0},
        {"", "ShowLevel0", B, true},
        {"", "ShowLevel1", B, true},
        {"", "TypeTable", B, true},
        {"", "TypeIndex", B, true},
        {"", "TypeView", B, true},
        {"", "TypeJavaS", B, true},
        {"", "TypeJavaC", B, true},
        {"", "TypeJavaR", B, true},
        {"", "TypeProc", B, true},
        {"", "TypeFunc", B, true},
        {"", "TypePack", B, true},
        {"", "TypePackB", B, true},
        {"", "TypeType", B, true},
        {"", "TypeTypeB", B, true},
        {"", "TypeTrigger", B, true},
        {"", "TypeSeq", B, true},
        {"", "TypeCluster", B, true},
        {"", "TypeSynonym", B, true},
        {"", "TypeMView", B, true},
        {"", "TypeMViewLog", B, true},
        {"", "TypeRefresh", B, true},
        {"", "TypeDBLink", B, true},
        {"", "TypeLibrary", B, true},
        {"", "TypeConst", B, true},
        {"", "OpenMode", Y, 0},
        {"", "UserFirst", B, false},
        {"", "TreeData", B, false},
        {"", "Progress", B, true},
        {"", "RowSelect", B, false},
        {"", "DelErr", B, false},
        {"", "Find", B, true},
        {"", "FindAuto", B, true},
        {"", "DefaultAutoQuote", B, false},
        {"", "ShowDDL", B, false},
        {"", "CloseDDL", B, true},
        {"", "BackupData", B, true},
        {"", "PurgeTable", B, false},
        {"", "ShowStorageSource", B, true},
        {"", "ShowColumnSource", B, true},
        {"", "SaveBeforeSource", B, false},
        {"", "SaveBeforeSrcDialog", B, false},
        {"", "SaveBeforeSrcRenum", B, false},
        {"", "SaveBeforeSrcHead", B, false},
        {"", "SaveBeforeSrcDir", S, "{DATA}"},
        {"", "SaveAfterSource", B, false},
        {"", "SaveAfterSrcDialog", B, false},
        {"", "SaveAfterSrcRenum", B, false},
        {"", "SaveAfterSrcHead", B, false},
        {"", "SaveAfterSrcDir", S, "{DATA}"},
        {"", "DataFontSize", I, 10},
        {"", "DataFontName", S, MS},
        {"", "DataShowMode", I, 0},
        {"", "DataColWidthV", I, 30},
        {"", "DataColWidthH", I, 20},
        {"", "ShowWhereGrid", B, true},
        {"", "WhereAutoQuote", B, true},
        {"", "ShowNull", B, true},
        {"", "DefTopRecord", I, 1000},
        {"", "DateFormat", S, "yyyy/MM/dd"},
        {"", "TimeFormat", S, "HH:mm:ss"},
        {"", "DefaultDateFormat", I, 0},
        {"", "SQLBuf", I, 32},
        {"", "UsePartial", B, true},
        {"", "DiagramFontSize", I, 9},
        {"", "DiagramFontName", S, MS},
        {"", "GridFontSize", I, 9},
        {"", "GridFontName", S, MS},
        {"", "PasteTitle", Y, 0},
        {"", "PasteColumn", I, 0},
        {"", "PasteDialog", B, false},
        {"", "FileDir", S, "{DOCS}"},
        {"", "ExcelDir", S, "{DOCS}"},
        {"", "ScrExecDir", S, ""},
        {"", "ExcelSheet", S, ""},
        {"", "ExcelForm", S, ""},
        {"", "ExcelTop", I, 0},
        {"", "ExcelLeft", I, 0},
        {"", "ExcelFormMatrix", S, "{DATA}xlsdef/vnmatrix.xlsx"},
        {"", "ExcelMatrixRow", I, 60},
        {"", "ExcelMatrixCol", I, 30},
        {"", "ExcelTitle", Y, 0},
        {"", "ExcelMode", I, 0},
        {"", "ExcelRefresh", B, false},
        {"", "ExcelDialog", B, false},
        {"", "CrossLevel", I, 3},
        {"", "DataGenCommit", I, 50},
        {"", "OutputBuf", I, 65535},
        {"", "PlanTable", S, "PLAN_TABLE"},
        {"", "PlanTableID", S, "VNX"},
        {"", "OracleHome", S, ""},
        {"", "UpdateToCommit", B, true},
        {"", "UpdateMode", B, true},
        {"", "ScriptErrStop", B, false},
        {"", "ScriptCompDel", B, false},
        {"", "UserLowerName", B, false},
        {"", "DebugDialog", B, true},
        {"", "CodeAssist", B, true},
        {"", "TempDir", S, "{DATA}temp/"},
        {"", "PerformMode", Y, 1},
        {"", "PerformDay", I, 30},
        {"", "PerformDialog", B, true},
        {"", "ExcelExt", S, ""},
        {"", "CLOB_TO_CHAR", B, false},

        {"PRINTOPTION", "Orientation", Y, 0},
        {"PRINTOPTION", "LeftMargin", I, 20},
        {"PRINTOPTION", "TopMargin", I, 20},
        {"PRINTOPTION", "RightMargin", I, 20},
        {"PRINTOPTION", "BottomMargin", I, 20},
        {"PRINTOPTION", "FontName", S, MS},
        {"PRINTOPTION", "FontSize", I, 10},

        {"TEXTOUT", "OneScript", B, false},
        {"TEXTOUT", "SubDir", B, false},
        {"TEXTOUT", "SameName", B, true},
        {"TEXTOUT", "Path", S, "{DOCS}"},
        {"TEXTOUT", "NameTable", L, QStringList()},
        {"TEXTOUT", "Schema", I, 2},
        {"TEXTOUT", "Index", B, false},
        {"TEXTOUT", "Insert", B, false},
        {"TEXTOUT", "InsertMode", I, 0},
        {"TEXTOUT", "Pct", B, true},
        {"TEXTOUT", "Trn", B, true},
        {"TEXTOUT", "Tablespace", B, true},
        {"TEXTOUT", "Storage", B, true},
        {"TEXTOUT", "CacheLog", B, true},
        {"TEXTOUT", "ViewCol", B, true},
        {"TEXTOUT", "ViewForce", B, false},
        {"TEXTOUT", "Grant", B, false},
        {"TEXTOUT", "GrantMode", I, 0},
        {"TEXTOUT", "NullLine", B, false},

        {"EXPORT", "FileName", S, "{DOCS}EXPDAT.DMP"},
        {"EXPORT", "UserID", S, ""},
        {"EXPORT", "BufSize", I, 4096},
        {"EXPORT", "RecSize", I, 1024},
        {"EXPORT", "Grants", B, true},
        {"EXPORT", "Indexes", B, true},
        {"EXPORT", "Rows", B, true},
        {"EXPORT", "Constraints", B, true},
        {"EXPORT", "Compress", B, true},
        {"EXPORT", "IncType", I, 0},
        {"EXPORT", "Record", B, true},
        {"EXPORT", "Consistent", B, false},
        {"EXPORT", "Statistics", I, 0},
        {"EXPORT", "ExpPgm", S, ""},
        {"EXPORT", "Background", B, false},
        {"EXPORT", "LogFile", S, "{DOCS}EXP.LOG"},

        {"IMPORT", "FileName", S, "{DOCS}EXPDAT.DMP"},
        {"IMPORT", "UserID", S, ""},
        {"IMPORT", "BufSize", I, 4096},
        {"IMPORT", "RecSize", I, 1024},
        {"IMPORT", "Grants", B, true},
        {"IMPORT", "Indexes", B, true},
        {"IMPORT", "Rows", B, true},
        {"IMPORT", "Constraints", B, true},
        {"IMPORT", "IncType", I, 0},
        {"IMPORT", "IndexFile", S, ""},
        {"IMPORT", "Ignore", B, false},
        {"IMPORT", "Commit", B, false},
        {"IMPORT", "Destroy", B, false},
        {"IMPORT", "ImpPgm", S, ""},
        {"IMPORT", "Background", B, false},
        {"IMPORT", "LogFile", S, "{DOCS}IMP.LOG"},
        {"IMPORT", "UserList", S, ""},
        {"IMPORT", "TableList", S, ""},

        {"LOADER", "SaveDir", S, "{DOCS}"},
        {"LOADER", "WriteCtlFile", B, true},
        {"LOADER", "WriteDataFile", B, true},
        {"LOADER", "ControlFile", S, ""},
        {"LOADER", "DataFile", S, ""},
        {"LOADER", "LogFile", S, ""},
        {"LOADER", "BadFile", S, ""},
        {"LOADER", "DiscardFile", S, ""},
        {"LOADER", "UserID", S, ""},
        {"LOADER", "Discard", I, 0},
        {"LOADER", "Skip", I, 0},
        {"LOADER", "Load", I, 0},
        {"LOADER", "Errors", I, 50},
        {"LOADER", "Rows", I, 64},
        {"LOADER", "BindSize", I, 65536},
        {"LOADER", "Direct", B, false},
        {"LOADER", "Background", B, false},
        {"LOADER", "Loader", S, ""},

        {"STATSPACK", "STATSPACK", S, ""},
        {"STATSPACK", "SQLPLUS", S, ""},
        {"STATSPACK", "REPORT", S, "{DOCS}REPORT.LST"},
        {"STATSPACK", "PURGE", S, ""},
        {"STATSPACK", "TRUNCATE", S, ""},

        {"TRACE", "Path", L, QStringList()},
        {"TRACE", "TKPROF", B, false},
        {"TRACE", "Explan", B, true},
        {"TRACE", "PlanUser", S, ""},
        {"TRACE", "PlanTable", S, ""},
        {"TRACE", "Aggregate", B, true},
        {"TRACE", "Sys", B, false},
        {"TRACE", "Sort", S, ""},
        {"TRACE", "Print", S, ""},
        {"TRACE", "TrcPgm", S, "{HOME}/bin/tkprof"},

        {"COMP", "Equrl", B, true},
        {"COMP", "NotEqurl", B, true},
        {"COMP", "Only1", B, true},
        {"COMP", "Only2", B, true},

        {"PERFORM", "LastAutoSave", F, 0.0},

        {"LOCK", "AlertPath", L, QStringList()},

        {"FORMAT", "Indent", I, 4},
        {"FORMAT", "ItemReturn", I, 0},
        {"FORMAT", "ReservePos", I, 0},
        {"FORMAT", "CommaPos", I, 0},
        {"FORMAT", "AndPos", I, 0},
        {"FORMAT", "ReserveTrans", I, 0},
        {"FORMAT", "ItemTrans", I, 0},

        {"DBTEST", "Session", I, 10},
        {"DBTEST", "SpanTime", I, 0},
        {"DBTEST", "UserId", S, ""},
        {"DBTEST", "Error", B, true},

        {"EDITOR", "FontName", S, "FixedSys"},
        {"EDITOR", "FontSize", I, 10},
        {"EDITOR", "FontColor", C, 0xFF000008u},
        {"EDITOR", "Color", C, 0xFF000005u},
        {"EDITOR", "AutoIndent", B, false},
        {"EDITOR", "BackSpaceUnIndent", B, false},
        {"EDITOR", "FreeCaret", B, false},
        {"EDITOR", "InTab", B, false},
        {"EDITOR", "NextLine", B, true},
        {"EDITOR", "TabIndent", B, false},
        {"EDITOR", "SoftTab", B, false},
        {"EDITOR", "TabSize", I, 8},
        {"EDITOR", "SelMove", B, true},
        {"EDITOR", "ShowRecNo", B, true},
        {"EDITOR", "ShowRuler", B, true},
        {"EDITOR", "RulerSize", I, 10},
        {"EDITOR", "EOFColor", C, 0x1FFFFFFFu},
        {"EDITOR", "CRColor", C, 0x00808000u},
        {"EDITOR", "ULColor", C, 0x1FFFFFFFu},
        {"EDITOR", "TABColor", C, 0x00C0C0C0u},
        {"EDITOR", "SemiSpaceColor", C, 0x1FFFFFFFu},
        {"EDITOR", "SpaceColor", C, 0x00C0C0C0u},
        {"EDITOR", "CommentColor", C, 0x00008000u},
        {"EDITOR", "CommentBkColor", C, 0x1FFFFFFFu},
        {"EDITOR", "ConstColor", C, 0x1FFFFFFFu},
        {"EDITOR", "ConstBkColor", C, 0x1FFFFFFFu},
        {"EDITOR", "ReserveColor", C, 0x00FF0000u},
        {"EDITOR", "ReserveBkColor", C, 0x1FFFFFFFu},
        {"EDITOR", "SearchColor", C, 0x1FFFFFFFu},
        {"EDITOR", "SearchBkColor", C, 0x00C0C0C0u},
    };
    return rows;
}

char typeCode(SettingType t)
{
    switch (t) {
    case SettingType::Bool:
        return B;
    case SettingType::Integer:
        return I;
    case SettingType::Byte:
        return Y;
    case SettingType::Color:
        return C;
    case SettingType::String:
        return S;
    case SettingType::Float:
        return F;
    case SettingType::StringList:
        return L;
    }
    return '?';
}

// Only string values change. Each placeholder is replaced wherever it occurs, in the order DOCS,
// DATA, HOME. With the fixture's folders, "{DOCS}EXPDAT.DMP" becomes
// "/home/u/Documents/EXPDAT.DMP".
QVariant expand(const QVariant &v, const TvnFolders &f)
{
    if (v.typeId() != QMetaType::QString)
        return v;
    QString s = v.toString();
    s.replace(QStringLiteral("{DOCS}"), f.DocumentsDir);
    s.replace(QStringLiteral("{DATA}"), f.DataDir);
    s.replace(QStringLiteral("{HOME}"), f.RegistryOracleHome);
    return s;
}

// Both sides are converted to the row's form before comparing, so a stored number matches a bool,
// int or unsigned default of equal value. Y compares as int like I. An unknown letter falls back
// to comparing strings.
bool sameValue(const QVariant &actual, const QVariant &expected, char type)
{
    switch (type) {
    case B:
        return actual.toBool() == expected.toBool();
    case I:
    case Y:
        return actual.toInt() == expected.toInt();
    case C:
        return actual.toUInt() == expected.toUInt();
    case F:
        // Floats compare exactly; the only F row holds 0.0.
        return actual.toDouble() == expected.toDouble();
    case L:
        return actual.toStringList() == expected.toStringList();
    default:
        return actual.toString() == expected.toString();
    }
}

// The shortcuts that actions carry when the main window is created.
struct ShortcutRow
{
    const char *action;
    // Compared with the stored text after it has been parsed back, not as a string.
    QKeySequence keys;
};

} // namespace

// An empty subclass, so these tests get the fixture's own store folder, fixed folders and secret
// store under their own suite name.
class SettingsDefaults : public SettingsStoreTest
{};

// Checks both directions: every row has a descriptor of the same form, and every descriptor has a
// row. Names are lower-cased in the set, but keys are used as written.
TEST_F(SettingsDefaults, EveryStoredSettingIsListedWithItsNameAndForm)
{
    QSet<QString> listed;
    for (const Row &r : expectedDefaults()) {
        const internal::SettingDesc *d = findDesc(r.key, r.name);
        // An ASSERT, because the descriptor is dereferenced on the next line. A missing one ends
        // the test at the first row that lacks it.
        ASSERT_NE(d, nullptr) << r.key << "\\" << r.name;
        EXPECT_EQ(typeCode(d->Type), r.type) << r.key << "\\" << r.name;
        // The entry is the key, a backslash and the lower-cased name. For example,
        // TEXTOUT/NameTable gives "TEXTOUT\nametable", and the top-level TreeSort gives
        // "\treesort".
        listed.insert(QString::fromLatin1(r.key) + '\\' + QString::fromLatin1(r.name).toLower());
    }
    // Nothing stored that is not listed above (a password, say).
    for (const internal::SettingDesc &d : internal::SettingDescriptors()) {
        EXPECT_TRUE(listed.contains(QString::fromLatin1(d.Key) + '\\'
                                    + QString::fromLatin1(d.Name).toLower()))
            << "unlisted setting " << d.Key << "\\" << d.Name;
    }
    // The counts must match as well, so the rows and the descriptors stay one to one.
    EXPECT_EQ(internal::SettingDescriptors().size(), expectedDefaults().size());
}

// With the store pointed at the fixture's new temporary folder, load() acts as a first start. Each
// descriptor's value is compared in its row's form against the row's default, after the
// placeholders are swapped for the fixture's folders.
TEST_F(SettingsDefaults, FirstStartGivesEveryDefault)
{
    QStringList words;
    const TvnSettings s = load(&words);
    for (const Row &r : expectedDefaults()) {
        const internal::SettingDesc *d = findDesc(r.key, r.name);
        ASSERT_NE(d, nullptr);
        const QVariant expected = expand(r.value, folders);
        EXPECT_TRUE(sameValue(d->get(s), expected, r.type))
            << r.key << "\\" << r.name << ": " << d->get(s).toString().toStdString() << " != "
            << expected.toString().toStdString();
    }
    // These three values have no row. TimeFormatOracle equals OracleTimeFormat applied to the
    // default TimeFormat "HH:mm:ss".
    EXPECT_EQ(s.Option.TimeFormatOracle, "hh24:mi:ss");
    EXPECT_FALSE(s.Option.DebugCompile);
    EXPECT_FALSE(s.Option.RecreatingTable);
    // LoadSettings returns the reserved words through its out list and also puts them in
    // MemoProp.ReserveWordList. With no user words stored, that list is just the 961 built-ins.
    EXPECT_EQ(words.size(), 961);
    EXPECT_EQ(s.MemoProp.ReserveWordList, words);
}

TEST_F(SettingsDefaults, RecordsStartAtTheirConstantDefaults)
{
    // Code that reads a record before the settings are loaded (or in a test)
    // sees the same constants as a first start.
    const TvnSettings loaded = load();
    // DefaultSettings builds a record from the folders alone, without opening any store. Every
    // descriptor's value must then equal the loaded one.
    const TvnSettings fresh = DefaultSettings(folders);
    for (const internal::SettingDesc &d : internal::SettingDescriptors())
        EXPECT_EQ(d.get(fresh), d.get(loaded)) << d.Key << "\\" << d.Name;
}

// On a first start, only the keys listed below may be non-empty. Counting non-empty texts over all
// ShortcutCount slots also catches a default key on an action that is not listed.
TEST_F(SettingsDefaults, ShortcutsDefaultToTheActionsOwnKeys)
{
    const std::vector<ShortcutRow> carried = {
        {"actViewSQL", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"actViewTemplate", QKeySequence(Qt::CTRL | Qt::Key_J)},
        {"actEditUndo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"actEditRedo", QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {"actEditCut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"actEditCopy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"actEditPaste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"actEditSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"actEditFind", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"actEditFindNext", QKeySequence(Qt::Key_F3)},
        {"actEditFindPrev", QKeySequence(Qt::SHIFT | Qt::Key_F3)},
        {"actEditReplace", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"actEditJump", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"actDelete", QKeySequence(Qt::Key_Delete)},
        {"actEditComment", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
    };
    const TvnSettings s = load();
    int withKeys = 0;
    for (int i = 0; i < ShortcutCount; ++i) {
        if (!s.Shortcuts.Text[i].isEmpty())
            ++withKeys;
    }
    EXPECT_EQ(withKeys, int(carried.size()));
    for (const ShortcutRow &r : carried) {
        const QString text = s.Shortcuts.value(QString::fromLatin1(r.action));
        // The stored text is parsed with PortableText rather than compared as a string, so any
        // spelling that yields the same key sequence passes.
        EXPECT_EQ(QKeySequence::fromString(text, QKeySequence::PortableText), r.keys)
            << r.action << " " << text.toStdString();
    }
    // Names outside the carried list read back as an empty string, such as actDBCommit and the
    // entry stored as ToolScriptOption.
    EXPECT_EQ(s.Shortcuts.value(u"actDBCommit"), QString());
    EXPECT_EQ(s.Shortcuts.value(u"ToolScriptOption"), QString());
}

// The table has 68 entries, each with a stored ValueName and an ActionName. IndexOf accepts either
// form and gives -1 for a name that is neither.
TEST(ShortcutTable, NamesAndActionsInReadingOrder)
{
    ASSERT_EQ(ShortcutDefs.size(), 68u);
    EXPECT_STREQ(ShortcutDefs.front().ValueName, "DBCommit");
    EXPECT_STREQ(ShortcutDefs.back().ValueName, "ToolScriptOption");
    // The object actions are stored under "Object..." names.
    EXPECT_EQ(TvnShortcuts::IndexOf(u"ObjectNew"), TvnShortcuts::IndexOf(u"actNew"));
    EXPECT_EQ(TvnShortcuts::IndexOf(u"ObjectDelete"), TvnShortcuts::IndexOf(u"actDelete"));
    EXPECT_EQ(TvnShortcuts::IndexOf(u"actNoSuchAction"), -1);
    QSet<QString> names;
    for (const TvnShortcutDef &d : ShortcutDefs) {
        names.insert(QString::fromLatin1(d.ValueName).toLower());
        names.insert(QString::fromLatin1(d.ActionName).toLower());
    }
    // Both names of every entry are collected lower-cased. Getting 2 × 68 = 136 distinct strings
    // shows that no two names clash when case is ignored, including a ValueName against an
    // ActionName.
    EXPECT_EQ(names.size(), 2 * 68);
}

// TrcPgm is the home from folders followed by /bin/tkprof. A trailing slash on the home is not
// doubled, and an empty home leaves "/bin/tkprof".
TEST_F(SettingsDefaults, TkprofFollowsTheOracleHome)
{
    struct Case
    {
        QString home;
        QString program;
    };
    const std::vector<Case> cases = {
        {"/opt/oracle/19c", "/opt/oracle/19c/bin/tkprof"},
        {"/opt/oracle/19c/", "/opt/oracle/19c/bin/tkprof"},
        {"", "/bin/tkprof"},
    };
    for (const Case &c : cases) {
        // Set on the fixture's folders before each load(), since LoadSettings receives folders on
        // every call.
        folders.RegistryOracleHome = c.home;
        EXPECT_EQ(load().TrcOption.TrcPgm, c.program) << c.home.toStdString();
    }
}

// Only hour and minute tokens are rewritten: HH or hh becomes hh24, and mm or MM becomes mi. Other
// tokens pass through unchanged, such as SS, h and nn, and an empty format stays empty.
TEST(TimeFormatOracle, HoursAndMinutesWithoutRegardToCase)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"HH:mm:ss", "hh24:mi:ss"},
        {"hh:mm", "hh24:mi"},
        {"HH:MM:SS", "hh24:mi:SS"},
        {"h:nn:ss", "h:nn:ss"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OracleTimeFormat(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}
