#pragma once

// The program's settings records: plain data, one process-wide copy of each
// in `TvnSettings` (see vnreg.h for the copy, the registry reader and the
// load and save routines). Every field bears the name of the registry value
// that keeps it; the initialisers are the defaults of a first start. The few
// defaults that depend on the user's folders are filled in by
// `DefaultSettings`.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>

namespace vn {

// Colour numbers as the settings store them: 0x00BBGGRR for a colour,
// 0xFF0000nn for the desktop's system colour nn, 0x1FFFFFFF for none.
using TvnColor = quint32;
inline constexpr TvnColor clNone = 0x1FFFFFFF;
inline constexpr TvnColor clWindow = 0xFF000005;
inline constexpr TvnColor clWindowText = 0xFF000008;
inline constexpr TvnColor clBtnFace = 0xFF00000F;
inline constexpr TvnColor clTeal = 0x00808000;
inline constexpr TvnColor clSilver = 0x00C0C0C0;
inline constexpr TvnColor clGreen = 0x00008000;
inline constexpr TvnColor clBlue = 0x00FF0000;

// The folders every file name is built from; each ends with "/".
struct TvnFolders
{
    QString ProgramDir;
    QString DocumentsDir;
    QString DataDir;
    // The Oracle home read before the settings (base of the TKPROF program);
    // may be empty, never ends with "/".
    QString RegistryOracleHome;
};

// Root key: general settings.
struct TvnOption
{
    // Object tree and object list
    qint32 TreeSort = 0;
    bool ShowLevel0 = true;
    bool ShowLevel1 = true;
    // One flag per object kind, kind codes 45 to 66 in this order.
    bool TypeTable = true;
    bool TypeIndex = true;
    bool TypeView = true;
    bool TypeJavaS = true;
    bool TypeJavaC = true;
    bool TypeJavaR = true;
    bool TypeProc = true;
    bool TypeFunc = true;
    bool TypePack = true;
    bool TypePackB = true;
    bool TypeType = true;
    bool TypeTypeB = true;
    bool TypeTrigger = true;
    bool TypeSeq = true;
    bool TypeCluster = true;
    bool TypeSynonym = true;
    bool TypeMView = true;
    bool TypeMViewlog = true;
    bool TypeRefresh = true;
    bool TypeDBLink = true;
    bool TypeLibrary = true;
    bool TypeConst = true;
    quint8 OpenMode = 0;
    bool UserFirst = false;
    bool TreeData = false;
    bool Progress = true;
    bool RowSelect = false;
    bool DelErr = false;
    bool Find = true;
    bool FindAuto = true;

    // Object editors, DDL and source backups
    bool DefaultAutoQuote = false;
    bool ShowDDL = false;
    bool CloseDDL = true;
    bool BackupData = true;
    bool PurgeTable = false;
    bool ShowStorageSource = true;
    bool ShowColumnSource = true;
    bool SaveBeforeSource = false;
    bool SaveBeforeSrcDialog = false;
    bool SaveBeforeSrcRenum = false;
    bool SaveBeforeSrcHead = false;
    QString SaveBeforeSrcDir; // DataDir
    bool SaveAfterSource = false;
    bool SaveAfterSrcDialog = false;
    bool SaveAfterSrcRenum = false;
    bool SaveAfterSrcHead = false;
    QString SaveAfterSrcDir; // DataDir

    // Data grids, dates and the SQL window
    qint32 DataFontSize = 10;
    QString DataFontName = QStringLiteral("ＭＳ ゴシック");
    qint32 DataShowMode = 0;
    qint32 DataColWidthV = 30;
    qint32 DataColWidthH = 20;
    bool ShowWhereGrid = true;
    bool WhereAutoQuote = true;
    bool ShowNull = true;
    qint32 DefTopRecord = 1000;
    QString DateFormat = QStringLiteral("yyyy/MM/dd");
    QString TimeFormat = QStringLiteral("HH:mm:ss");
    // `TimeFormat` in Oracle's form; derived on load, never stored.
    QString TimeFormatOracle = QStringLiteral("hh24:mi:ss");
    qint32 DefaultDateFormat = 0;
    qint32 SQLBuf = 32;
    bool UsePartial = true;
    qint32 DiagramFontSize = 9;
    QString DiagramFontName = QStringLiteral("ＭＳ ゴシック");
    qint32 GridFontSize = 9;
    QString GridFontName = QStringLiteral("ＭＳ ゴシック");

    // Clipboard, file and Excel output
    quint8 PasteTitle = 0;
    qint32 PasteColumn = 0;
    bool PasteDialog = false;
    QString FileDir;  // DocumentsDir
    QString ExcelDir; // DocumentsDir
    QString ScrExecDir;
    QString ExcelSheet;
    QString ExcelForm;
    qint32 ExcelTop = 0;
    qint32 ExcelLeft = 0;
    QString ExcelFormMatrix; // DataDir + "xlsdef/vnmatrix.xlsx"
    qint32 ExcelMatrixRow = 60;
    qint32 ExcelMatrixCol = 30;
    quint8 ExcelTitle = 0;
    qint32 ExcelMode = 0;
    bool ExcelRefresh = false;
    bool ExcelDialog = false;

    // Tools and other settings
    qint32 CrossLevel = 3;
    qint32 DataGenCommit = 50;
    qint32 OutputBuf = 65535;
    QString PlanTable = QStringLiteral("PLAN_TABLE");
    QString PlanTableID = QStringLiteral("VNX");
    QString OracleHome;
    bool UpdateToCommit = true;
    bool UpdateMode = true;
    bool ScriptErrStop = false;
    bool ScriptCompDel = false;
    bool UserLowerName = false;
    bool DebugDialog = true;
    // Edited by the options dialog for the current run; never stored.
    bool DebugCompile = false;
    bool CodeAssist = true;
    QString TempDir; // DataDir + "temp/"
    quint8 PerformMode = 1;
    qint32 PerformDay = 30;
    bool PerformDialog = true;
    // Found by the Excel probe when empty; read, never written.
    QString ExcelExt;
    // Can only be set in the store by hand; read, never written.
    bool CLOB_TO_CHAR = false;
    // Set by the table editor while it re-creates a table; never stored.
    bool RecreatingTable = false;
};

// One workspace entry ("WORKSPACE\<n>").
struct TvnWorkSpace
{
    qint32 ObjectType = 0;
    QString Title;
    QString Schema;
    QString ObjectName;
    QString Connect;

    bool operator==(const TvnWorkSpace &) const = default;
    // The same object of the same logon, whatever its title.
    bool SameObject(const TvnWorkSpace &other) const
    {
        return ObjectType == other.ObjectType && ObjectName == other.ObjectName &&
               Schema == other.Schema && Connect == other.Connect;
    }
};

// "PRINTOPTION"
struct TvnPrintOption
{
    quint8 Orientation = 0; // 0 portrait, 1 landscape
    qint32 LeftMargin = 20; // millimetres
    qint32 TopMargin = 20;
    qint32 RightMargin = 20;
    qint32 BottomMargin = 20;
    QString FontName = QStringLiteral("ＭＳ ゴシック");
    qint32 FontSize = 10;
};

// "TEXTOUT": script output of objects.
struct TScriptOption
{
    bool OneScript = false;
    bool SubDir = false;
    bool SameName = true;
    QString Path; // DocumentsDir
    // Lines server=name-table (the script name table per server).
    QStringList NameTable;
    qint32 Schema = 2; // 0 always, 1 other than the user, 2 other than the owner, 3 never
    bool Index = false;
    bool Insert = false;
    qint32 InsertMode = 0; // 0 own script, 1 separate folder, 2 separate file
    bool Pct = true;
    bool Trn = true;
    bool Tablespace = true;
    bool Storage = true;
    bool CacheLog = true;
    bool ViewCol = true;
    bool ViewForce = false;
    bool Grant = false;
    qint32 GrantMode = 0; // 0 own script, 1 separate folder, 2 separate file
    bool NullLine = false;
};

// What the export and import front ends both keep: the dump file, who runs
// the utility, its buffers, which parts go through, and its log.
struct TExpImpCommon
{
    QString FileName; // DocumentsDir + "EXPDAT.DMP"
    QString UserID;
    // Kept in memory only; the secret store keeps it across runs.
    QString Pass;
    qint32 BufSize = 4096;
    qint32 RecSize = 1024;
    bool Grants = true;
    bool Indexes = true;
    bool Rows = true;
    bool Constraints = true;
    bool Background = false;
    QString LogFile; // DocumentsDir + "EXP.LOG" or "IMP.LOG"
};

// "EXPORT": the export front end.
struct TExpOption : TExpImpCommon
{
    bool Compress = true;
    qint32 IncType = 0; // 0 none, 1 complete, 2 cumulative, 3 incremental
    bool Record = true;
    bool Consistent = false;
    qint32 Statistics = 0; // 0 none, 1 estimate, 2 compute
    QString ExpPgm;
};

// "IMPORT": the import front end.
struct TImpOption : TExpImpCommon
{
    qint32 IncType = 0; // 0 none, 1 restore, 2 system
    QString IndexFile;
    bool Ignore = false;
    bool Commit = false;
    bool Destroy = false;
    QString ImpPgm;
    QString UserList;
    QString TableList;
};

// "LOADER": unload and loader front end.
struct TLoadOption
{
    QString SaveDir; // DocumentsDir
    bool WriteCtlFile = true;
    bool WriteDataFile = true;
    QString ControlFile;
    QString DataFile;
    QString LogFile;
    QString BadFile;
    QString DiscardFile;
    QString UserID;
    // Kept in memory only; the secret store keeps it across runs.
    QString Pass;
    qint32 Discard = 0;
    qint32 Skip = 0;
    qint32 Load = 0;
    qint32 Errors = 50;
    qint32 Rows = 64;
    qint32 BindSize = 65536;
    bool Direct = false;
    bool Background = false;
    QString Loader;
};

// "STATSPACK"
struct TStatsOption
{
    QString STATSPACK;
    QString SQLPLUS;
    QString REPORT; // DocumentsDir + "REPORT.LST"
    QString PURGE;
    QString TRUNCATE;
};

// "TRACE": trace viewer and TKPROF.
struct TTrcOption
{
    // Lines name=folder (the trace folder per server).
    QStringList Path;
    bool TKPROF = false;
    bool Explan = true;
    QString PlanUser;
    // Kept in memory only; the secret store keeps it across runs.
    QString PlanPass;
    QString PlanTable;
    bool Aggregate = true;
    bool Sys = false;
    QString Sort;
    QString Print;
    QString TrcPgm; // RegistryOracleHome + "/bin/tkprof"
};

// "COMP": object comparison filters.
struct TCompareOption
{
    bool Equrl = true;
    bool NotEqurl = true;
    bool Only1 = true;
    bool Only2 = true;
};

// "FORMAT": the SQL formatter.
struct TFormatOption
{
    qint32 Indent = 4;
    qint32 ItemReturn = 0;   // 0 one item per line, 1 no line breaks
    qint32 ReservePos = 0;   // 0 keywords right-aligned, 1 left-aligned
    qint32 CommaPos = 0;     // 0 at the start of the line, 1 at the end
    qint32 AndPos = 0;       // 0 at the start of the line, 1 at the end
    qint32 ReserveTrans = 0; // keyword case: 0 upper, 1 lower, 2 unchanged
    qint32 ItemTrans = 0;    // other words: 0 upper, 1 lower, 2 unchanged
};

// "DBTEST": the load test.
struct TDBTestOption
{
    qint32 Session = 10;
    qint32 SpanTime = 0;
    QString UserId;
    // Kept in memory only; the secret store keeps it across runs.
    QString Password;
    bool Error = true;
};

// A bracket pair coloured as a comment ("/*" ... "*/").
struct TvnBracket
{
    QString Open;
    QString Close;
    TvnColor Color = clNone;
    TvnColor BkColor = clNone;
};

// "EDITOR": the SQL editor's property set, shared by every editor control.
struct TvnMemoProp
{
    QString FontName = QStringLiteral("FixedSys"); // always shown fixed-pitch
    qint32 FontSize = 10;
    TvnColor FontColor = clWindowText;
    TvnColor Color = clWindow;
    bool AutoIndent = false;
    bool BackSpaceUnIndent = false;
    bool FreeCaret = false;
    bool InTab = false;
    bool NextLine = true;
    bool TabIndent = false;
    bool SoftTab = false;
    qint32 TabSize = 8;
    bool SelMove = true;
    bool ShowRecNo = true; // line-number bar
    bool ShowRuler = true;
    qint32 RulerSize = 10; // ruler gauge range
    // Marks: each is shown exactly when its colour is not clNone.
    TvnColor EOFColor = clNone;       // end of text
    TvnColor CRColor = clTeal;        // line end
    TvnColor ULColor = clNone;        // caret-line underline
    TvnColor TABColor = clSilver;     // tab
    TvnColor SemiSpaceColor = clNone; // half-width space
    TvnColor SpaceColor = clSilver;   // full-width space
    TvnColor CommentColor = clGreen;
    TvnColor CommentBkColor = clNone;
    TvnColor ConstColor = clNone;
    TvnColor ConstBkColor = clNone;
    TvnColor ReserveColor = clBlue;
    TvnColor ReserveBkColor = clNone;
    TvnColor SearchColor = clNone;
    TvnColor SearchBkColor = clSilver;

    // Fixed properties, set on every load.
    bool AutoCaretShape = true;
    bool ScrollLock = false;
    bool KeepCaret = true;
    bool ImageBarVisible = false;
    qint32 LineNumberLeftMargin = 2;
    qint32 LineNumberRightMargin = 2;
    qint32 LineNumberDigits = 5;
    TvnColor LineNumberColor = clBtnFace;
    bool ScrollBarHorizontal = true;
    bool ScrollBarVertical = true;
    qint32 LeftMargin = 2;
    QString CommentMarker = QStringLiteral("--");
    QString QuoteMark = QStringLiteral("'");
    QString DoubleQuoteMark = QStringLiteral("\"");
    QList<TvnBracket> Brackets{{QStringLiteral("/*"), QStringLiteral("*/"), clGreen, clNone}};
    // The reserved words that every editor colours (ReservedWordList).
    QStringList ReserveWordList;

    static bool MarkVisible(TvnColor color) { return color != clNone; }
};

// One shortcut of a main-window action ("SHORTCUT").
struct TvnShortcutDef
{
    const char *ValueName;
    const char *ActionName;
    // The action's shortcut when the main window is created, in portable
    // text form ("Ctrl+S"); empty when it carries none.
    const char *DefaultText;
};

inline constexpr int ShortcutCount = 68;

// The 68 actions in reading order.
inline constexpr std::array<TvnShortcutDef, ShortcutCount> ShortcutDefs{{
    {"DBCommit", "actDBCommit", ""},
    {"DBRollback", "actDBRollback", ""},
    {"DBLogon", "actDBLogon", ""},
    {"DBLogoff", "actDBLogoff", ""},
    {"FileExit", "actFileExit", ""},
    {"EditUndo", "actEditUndo", "Ctrl+Z"},
    {"EditRedo", "actEditRedo", "Ctrl+Y"},
    {"EditCut", "actEditCut", "Ctrl+X"},
    {"EditCopy", "actEditCopy", "Ctrl+C"},
    {"EditPaste", "actEditPaste", "Ctrl+V"},
    {"EditDelete", "actEditDelete", ""},
    {"EditSelectAll", "actEditSelectAll", "Ctrl+A"},
    {"EditSelectMode", "actEditSelectMode", ""},
    {"EditFind", "actEditFind", "Ctrl+F"},
    {"EditFindNext", "actEditFindNext", "F3"},
    {"EditFindPrev", "actEditFindPrev", "Shift+F3"},
    {"EditReplace", "actEditReplace", "Ctrl+R"},
    {"EditJump", "actEditJump", "Ctrl+G"},
    {"EditFormat", "actEditFormat", ""},
    {"EditComment", "actEditComment", "Ctrl+-"},
    {"EditUpperCase", "actEditUpperCase", ""},
    {"EditLowerCase", "actEditLowerCase", ""},
    {"EditIndentF", "actEditIndentF", ""},
    {"EditIndentR", "actEditIndentR", ""},
    {"EditMacroSave", "actEditMacroSave", ""},
    {"EditMacroExec", "actEditMacroExec", ""},
    {"EditOpen", "actEditOpen", ""},
    {"ObjectNew", "actNew", ""},
    {"ObjectOpen", "actOpen", ""},
    {"ObjectOpenDefine", "actOpenDefine", ""},
    {"ObjectOpenSource", "actOpenSource", ""},
    {"ObjectOpenData", "actOpenData", ""},
    {"ObjectOpenDataTop", "actOpenDataTop", ""},
    {"ObjectExec", "actExec", ""},
    {"ObjectCompile", "actCompile", ""},
    {"ObjectScript", "actScript", ""},
    {"ObjectPrint", "actPrint", ""},
    {"ObjectSynonym", "actSynonym", ""},
    {"ObjectCross", "actCross", ""},
    {"ObjectMatrix", "actMatrix", ""},
    {"ObjectGrant", "actGrant", ""},
    {"ObjectAnalyze", "actAnalyze", ""},
    {"ObjectDelete", "actDelete", "Del"},
    {"ObjectGrep", "actGrep", ""},
    {"ObjectExport", "actExport", ""},
    {"ObjectLoad", "actLoad", ""},
    {"ViewSQL", "actViewSQL", "Ctrl+S"},
    {"ViewScript", "actViewScript", ""},
    {"ViewTemplate", "actViewTemplate", "Ctrl+J"},
    {"AdminUser", "actAdminUser", ""},
    {"AdminStorage", "actAdminStorage", ""},
    {"AdminSession", "actAdminSession", ""},
    {"AdminLock", "actAdminLock", ""},
    {"AdminJob", "actAdminJob", ""},
    {"AdminDatabase", "actAdminDatabase", ""},
    {"AdminPerform", "actAdminPerform", ""},
    {"AdminExport", "actAdminExport", ""},
    {"AdminImport", "actAdminImport", ""},
    {"AdminLoad", "actAdminLoad", ""},
    {"AdminStatsPack", "actAdminStatsPack", ""},
    {"ToolCommandSetup", "actToolCommandSetup", ""},
    {"ToolReportSetup", "actToolReportSetup", ""},
    {"ToolOption", "actToolOption", ""},
    {"ViewComp", "actViewComp", ""},
    {"ToolIndexAdviser", "actToolIndexAdviser", ""},
    {"ToolDBTest", "actToolDBTest", ""},
    {"ToolEditorOption", "actToolEditorOption", ""},
    {"ToolScriptOption", "actToolScriptOption", ""},
}};

// The shortcut texts of the 68 actions, indexed as `ShortcutDefs`; an empty
// text means no shortcut.
struct TvnShortcuts
{
    std::array<QString, ShortcutCount> Text;

    TvnShortcuts();
    // Index of an action ("actEditCopy") or of a value name ("EditCopy");
    // -1 when unknown.
    static int IndexOf(QStringView name);
    // The text for an action or value name; empty when unknown.
    QString value(QStringView name) const;
    void setValue(QStringView name, const QString &text);
};

// An integer setting whose stored value lies outside what the program can
// use (set by hand, or by another version): this run works with a safe value
// instead, and saving writes the stored value back for as long as the
// setting still holds that safe value, so nothing set by hand is lost.
struct TvnKeptValue
{
    QString Key; // subkey of the root key; "" for the root key itself
    QString Name;
    qint32 Stored = 0;
    qint32 Used = 0;
};

// Every settings record, one process-wide copy in `Settings()` (vnreg.h).
struct TvnSettings
{
    TvnOption Option;              // root key
    TvnPrintOption PrintOption;    // "PRINTOPTION"
    TvnShortcuts Shortcuts;        // "SHORTCUT"
    TScriptOption ScriptOption;    // "TEXTOUT" (NameTableList = ScriptOption.NameTable)
    TExpOption ExpOption;          // "EXPORT"
    TImpOption ImpOption;          // "IMPORT"
    TLoadOption LoadOption;        // "LOADER"
    TStatsOption StatsOption;      // "STATSPACK"
    TTrcOption TrcOption;          // "TRACE" (TraceFolderList = TrcOption.Path)
    TCompareOption CompareOption;  // "COMP"
    double LastAutoSave = 0;       // "PERFORM": date and time as days since 1899-12-30
    QStringList AlertPathList;     // "LOCK", value "AlertPath": lines name=folder
    TFormatOption FormatOption;    // "FORMAT"
    TDBTestOption DBTestOption;    // "DBTEST"
    TvnMemoProp MemoProp;          // "EDITOR"
    QList<TvnKeptValue> KeptValues; // stored values this run does not use
};

// Every setting at its first-start value for these folders.
TvnSettings DefaultSettings(const TvnFolders &folders);

// "hh" becomes "hh24", then "mm" becomes "mi", both without regard to case:
// "HH:mm:ss" gives "hh24:mi:ss".
QString OracleTimeFormat(const QString &timeFormat);

} // namespace vn
