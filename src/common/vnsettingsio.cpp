#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "common/vnsettings_p.h"

#include <QKeySequence>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace vn::internal {

namespace {

template <class T> constexpr SettingType typeOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return SettingType::Bool;
    else if constexpr (std::is_same_v<T, qint32>)
        return SettingType::Integer;
    else if constexpr (std::is_same_v<T, quint8>)
        return SettingType::Byte;
    else if constexpr (std::is_same_v<T, TvnColor>)
        return SettingType::Color;
    else if constexpr (std::is_same_v<T, QString>)
        return SettingType::String;
    else if constexpr (std::is_same_v<T, double>)
        return SettingType::Float;
    else if constexpr (std::is_same_v<T, QStringList>)
        return SettingType::StringList;
    else
        static_assert(!sizeof(T), "no stored form for this field type");
}

template <class M> struct MemberType;
template <class C, class T> struct MemberType<T C::*>
{
    using type = T;
};

template <auto Rec, auto Mem> void *fieldRef(TvnSettings &s)
{
    return &((s.*Rec).*Mem);
}

template <auto Mem> void *topRef(TvnSettings &s)
{
    return &(s.*Mem);
}

template <auto Rec, auto Mem>
constexpr SettingDesc field(const char *key, const char *name, qint64 min = kNoMin,
                            qint64 max = kNoMax, unsigned flags = 0)
{
    using T = typename MemberType<decltype(Mem)>::type;
    return {key, name, typeOf<T>(), &fieldRef<Rec, Mem>, min, max, flags};
}

template <auto Mem> constexpr SettingDesc top(const char *key, const char *name)
{
    using T = typename MemberType<decltype(Mem)>::type;
    return {key, name, typeOf<T>(), &topRef<Mem>, kNoMin, kNoMax, 0};
}

// The value name is the field's name, so the two cannot drift apart.
#define VN_FIELD(KEY, REC, NAME, ...)                                                              \
    field<&TvnSettings::REC, &decltype(TvnSettings::REC)::NAME>(KEY, #NAME __VA_OPT__(, )         \
                                                                    __VA_ARGS__)
#define ROOT(NAME, ...) VN_FIELD("", Option, NAME __VA_OPT__(, ) __VA_ARGS__)
#define PRINT(NAME, ...) VN_FIELD("PRINTOPTION", PrintOption, NAME __VA_OPT__(, ) __VA_ARGS__)
#define TEXTOUT(NAME, ...) VN_FIELD("TEXTOUT", ScriptOption, NAME __VA_OPT__(, ) __VA_ARGS__)
#define EXP(NAME, ...) VN_FIELD("EXPORT", ExpOption, NAME __VA_OPT__(, ) __VA_ARGS__)
#define IMP(NAME, ...) VN_FIELD("IMPORT", ImpOption, NAME __VA_OPT__(, ) __VA_ARGS__)
#define LOADER(NAME, ...) VN_FIELD("LOADER", LoadOption, NAME __VA_OPT__(, ) __VA_ARGS__)
#define STATS(NAME) VN_FIELD("STATSPACK", StatsOption, NAME)
#define TRACE(NAME) VN_FIELD("TRACE", TrcOption, NAME)
#define COMP(NAME) VN_FIELD("COMP", CompareOption, NAME)
#define FORMAT(NAME, ...) VN_FIELD("FORMAT", FormatOption, NAME __VA_OPT__(, ) __VA_ARGS__)
#define DBTEST(NAME, ...) VN_FIELD("DBTEST", DBTestOption, NAME __VA_OPT__(, ) __VA_ARGS__)
#define EDITOR(NAME, ...) VN_FIELD("EDITOR", MemoProp, NAME __VA_OPT__(, ) __VA_ARGS__)

// Passwords (EXPORT Pass, IMPORT Pass, LOADER Pass, TRACE PlanPass, DBTEST
// Password) are absent on purpose: the registry keeps no password. They have
// a table of their own below.
const SettingDesc kDescriptors[] = {
    ROOT(TreeSort, 0, 1),
    ROOT(ShowLevel0),
    ROOT(ShowLevel1),
    ROOT(TypeTable),
    ROOT(TypeIndex),
    ROOT(TypeView),
    ROOT(TypeJavaS),
    ROOT(TypeJavaC),
    ROOT(TypeJavaR),
    ROOT(TypeProc),
    ROOT(TypeFunc),
    ROOT(TypePack),
    ROOT(TypePackB),
    ROOT(TypeType),
    ROOT(TypeTypeB),
    ROOT(TypeTrigger),
    ROOT(TypeSeq),
    ROOT(TypeCluster),
    ROOT(TypeSynonym),
    ROOT(TypeMView),
    ROOT(TypeMViewlog),
    ROOT(TypeRefresh),
    ROOT(TypeDBLink),
    ROOT(TypeLibrary),
    ROOT(TypeConst),
    ROOT(OpenMode, 0, 2),
    ROOT(UserFirst),
    ROOT(TreeData),
    ROOT(Progress),
    ROOT(RowSelect),
    ROOT(DelErr),
    ROOT(Find),
    ROOT(FindAuto),

    ROOT(DefaultAutoQuote),
    ROOT(ShowDDL),
    ROOT(CloseDDL),
    ROOT(BackupData),
    ROOT(PurgeTable),
    ROOT(ShowStorageSource),
    ROOT(ShowColumnSource),
    ROOT(SaveBeforeSource),
    ROOT(SaveBeforeSrcDialog),
    ROOT(SaveBeforeSrcRenum),
    ROOT(SaveBeforeSrcHead),
    ROOT(SaveBeforeSrcDir),
    ROOT(SaveAfterSource),
    ROOT(SaveAfterSrcDialog),
    ROOT(SaveAfterSrcRenum),
    ROOT(SaveAfterSrcHead),
    ROOT(SaveAfterSrcDir),

    ROOT(DataFontSize, 1),
    ROOT(DataFontName),
    ROOT(DataShowMode, 0, 2),
    ROOT(DataColWidthV, 1),
    ROOT(DataColWidthH, 1),
    ROOT(ShowWhereGrid),
    ROOT(WhereAutoQuote),
    ROOT(ShowNull),
    ROOT(DefTopRecord, 0),
    ROOT(DateFormat),
    ROOT(TimeFormat),
    ROOT(DefaultDateFormat, 0, 2),
    ROOT(SQLBuf, 0),
    ROOT(UsePartial),
    ROOT(DiagramFontSize, 1),
    ROOT(DiagramFontName),
    ROOT(GridFontSize, 1),
    ROOT(GridFontName),

    ROOT(PasteTitle, 0, 2),
    ROOT(PasteColumn, 0, 1),
    ROOT(PasteDialog),
    ROOT(FileDir),
    ROOT(ExcelDir),
    ROOT(ScrExecDir),
    ROOT(ExcelSheet),
    ROOT(ExcelForm),
    ROOT(ExcelTop, 0),
    ROOT(ExcelLeft, 0),
    ROOT(ExcelFormMatrix),
    ROOT(ExcelMatrixRow, 1),
    ROOT(ExcelMatrixCol, 1),
    ROOT(ExcelTitle, 0, 2),
    ROOT(ExcelMode, 0, 1),
    ROOT(ExcelRefresh),
    ROOT(ExcelDialog),

    ROOT(CrossLevel, 0),
    ROOT(DataGenCommit, 0),
    ROOT(OutputBuf, 0),
    ROOT(PlanTable),
    ROOT(PlanTableID),
    ROOT(OracleHome),
    ROOT(UpdateToCommit),
    ROOT(UpdateMode),
    ROOT(ScriptErrStop),
    ROOT(ScriptCompDel),
    ROOT(UserLowerName),
    ROOT(DebugDialog),
    ROOT(CodeAssist),
    ROOT(TempDir),
    ROOT(PerformMode, 0, 1),
    ROOT(PerformDay, 0),
    ROOT(PerformDialog),
    ROOT(ExcelExt, kNoMin, kNoMax, NotWritten),
    ROOT(CLOB_TO_CHAR, kNoMin, kNoMax, NotWritten),

    PRINT(Orientation, 0, 1),
    PRINT(LeftMargin, 0),
    PRINT(TopMargin, 0),
    PRINT(RightMargin, 0),
    PRINT(BottomMargin, 0),
    PRINT(FontName),
    PRINT(FontSize, 1),

    TEXTOUT(OneScript),
    TEXTOUT(SubDir),
    TEXTOUT(SameName),
    TEXTOUT(Path),
    TEXTOUT(NameTable),
    TEXTOUT(Schema, 0, 3),
    TEXTOUT(Index),
    TEXTOUT(Insert),
    TEXTOUT(InsertMode, 0, 2),
    TEXTOUT(Pct),
    TEXTOUT(Trn),
    TEXTOUT(Tablespace),
    TEXTOUT(Storage),
    TEXTOUT(CacheLog),
    TEXTOUT(ViewCol),
    TEXTOUT(ViewForce),
    TEXTOUT(Grant),
    TEXTOUT(GrantMode, 0, 2),
    TEXTOUT(NullLine),

    EXP(FileName),
    EXP(UserID),
    EXP(BufSize, 0),
    EXP(RecSize, 0),
    EXP(Grants),
    EXP(Indexes),
    EXP(Rows),
    EXP(Constraints),
    EXP(Compress),
    EXP(IncType, 0, 3),
    EXP(Record),
    EXP(Consistent),
    EXP(Statistics, 0, 2),
    EXP(ExpPgm),
    EXP(Background),
    EXP(LogFile),

    IMP(FileName),
    IMP(UserID),
    IMP(BufSize, 0),
    IMP(RecSize, 0),
    IMP(Grants),
    IMP(Indexes),
    IMP(Rows),
    IMP(Constraints),
    IMP(IncType, 0, 2),
    IMP(IndexFile),
    IMP(Ignore),
    IMP(Commit),
    IMP(Destroy),
    IMP(ImpPgm),
    IMP(Background),
    IMP(LogFile),
    IMP(UserList),
    IMP(TableList),

    LOADER(SaveDir),
    LOADER(WriteCtlFile),
    LOADER(WriteDataFile),
    LOADER(ControlFile),
    LOADER(DataFile),
    LOADER(LogFile),
    LOADER(BadFile),
    LOADER(DiscardFile),
    LOADER(UserID),
    LOADER(Discard, 0),
    LOADER(Skip, 0),
    LOADER(Load, 0),
    LOADER(Errors, 0),
    LOADER(Rows, 0),
    LOADER(BindSize, 0),
    LOADER(Direct),
    LOADER(Background),
    LOADER(Loader),

    STATS(STATSPACK),
    STATS(SQLPLUS),
    STATS(REPORT),
    STATS(PURGE),
    STATS(TRUNCATE),

    TRACE(Path),
    TRACE(TKPROF),
    TRACE(Explan),
    TRACE(PlanUser),
    TRACE(PlanTable),
    TRACE(Aggregate),
    TRACE(Sys),
    TRACE(Sort),
    TRACE(Print),
    TRACE(TrcPgm),

    COMP(Equrl),
    COMP(NotEqurl),
    COMP(Only1),
    COMP(Only2),

    top<&TvnSettings::LastAutoSave>("PERFORM", "LastAutoSave"),

    top<&TvnSettings::AlertPathList>("LOCK", "AlertPath"),

    FORMAT(Indent, 0),
    FORMAT(ItemReturn, 0, 1),
    FORMAT(ReservePos, 0, 1),
    FORMAT(CommaPos, 0, 1),
    FORMAT(AndPos, 0, 1),
    FORMAT(ReserveTrans, 0, 2),
    FORMAT(ItemTrans, 0, 2),

    DBTEST(Session, 1),
    DBTEST(SpanTime, 0),
    DBTEST(UserId),
    DBTEST(Error),

    EDITOR(FontName),
    EDITOR(FontSize, 1),
    EDITOR(FontColor),
    EDITOR(Color),
    EDITOR(AutoIndent),
    EDITOR(BackSpaceUnIndent),
    EDITOR(FreeCaret),
    EDITOR(InTab),
    EDITOR(NextLine),
    EDITOR(TabIndent),
    EDITOR(SoftTab),
    EDITOR(TabSize, 1),
    EDITOR(SelMove),
    EDITOR(ShowRecNo),
    EDITOR(ShowRuler),
    EDITOR(RulerSize, 1),
    EDITOR(EOFColor),
    EDITOR(CRColor),
    EDITOR(ULColor),
    EDITOR(TABColor),
    EDITOR(SemiSpaceColor),
    EDITOR(SpaceColor),
    EDITOR(CommentColor),
    EDITOR(CommentBkColor),
    EDITOR(ConstColor),
    EDITOR(ConstBkColor),
    EDITOR(ReserveColor),
    EDITOR(ReserveBkColor),
    EDITOR(SearchColor),
    EDITOR(SearchBkColor),
};

#undef VN_FIELD
#undef ROOT
#undef PRINT
#undef TEXTOUT
#undef EXP
#undef IMP
#undef LOADER
#undef STATS
#undef TRACE
#undef COMP
#undef FORMAT
#undef DBTEST
#undef EDITOR

template <auto Rec, auto Mem> QString *passwordRef(TvnSettings &s)
{
    return &((s.*Rec).*Mem);
}

const PasswordSettingDesc kPasswords[] = {
    {"EXPORT", "Pass", true, &passwordRef<&TvnSettings::ExpOption, &TExpOption::Pass>},
    {"IMPORT", "Pass", true, &passwordRef<&TvnSettings::ImpOption, &TImpOption::Pass>},
    {"LOADER", "Pass", true, &passwordRef<&TvnSettings::LoadOption, &TLoadOption::Pass>},
    {"TRACE", "PlanPass", true, &passwordRef<&TvnSettings::TrcOption, &TTrcOption::PlanPass>},
    {"DBTEST", "Password", false,
     &passwordRef<&TvnSettings::DBTestOption, &TDBTestOption::Password>},
};

QString secretKeyOf(const PasswordSettingDesc &d)
{
    return SettingSecretKey(QString::fromLatin1(d.Key), QString::fromLatin1(d.Name));
}

QStringList splitLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    // A text that ends with a line break has no empty last line.
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

// A stored value outside the setting's range gives the default for this
// run and is remembered, so that saving does not overwrite it.
qint32 readRanged(const TvnRegistry &reg, const SettingDesc &d, qint32 def, qint64 min,
                  qint64 max, TvnSettings &s)
{
    const qint32 v = reg.ReadIntegerDef(QString::fromLatin1(d.Name), def);
    if (v >= std::max(min, d.Min) && v <= std::min(max, d.Max))
        return v;
    s.KeptValues.append(
        {QString::fromLatin1(d.Key), QString::fromLatin1(d.Name), v, def});
    return def;
}

// The value to store: the one kept from the registry while the setting still
// holds the value used in its place.
qint32 storedForm(const TvnSettings &s, const SettingDesc &d, qint32 value)
{
    for (const TvnKeptValue &k : s.KeptValues) {
        if (k.Key == QLatin1StringView(d.Key) && k.Name == QLatin1StringView(d.Name))
            return k.Used == value ? k.Stored : value;
    }
    return value;
}

} // namespace

QVariant SettingDesc::get(const TvnSettings &s) const
{
    void *p = Ref(const_cast<TvnSettings &>(s));
    switch (Type) {
    case SettingType::Bool:
        return *static_cast<bool *>(p);
    case SettingType::Integer:
        return *static_cast<qint32 *>(p);
    case SettingType::Byte:
        return int(*static_cast<quint8 *>(p));
    case SettingType::Color:
        return uint(*static_cast<TvnColor *>(p));
    case SettingType::String:
        return *static_cast<QString *>(p);
    case SettingType::Float:
        return *static_cast<double *>(p);
    case SettingType::StringList:
        return *static_cast<QStringList *>(p);
    }
    return {};
}

void SettingDesc::set(TvnSettings &s, const QVariant &v) const
{
    void *p = Ref(s);
    switch (Type) {
    case SettingType::Bool:
        *static_cast<bool *>(p) = v.toBool();
        break;
    case SettingType::Integer:
        *static_cast<qint32 *>(p) = v.toInt();
        break;
    case SettingType::Byte:
        *static_cast<quint8 *>(p) = quint8(v.toInt());
        break;
    case SettingType::Color:
        *static_cast<TvnColor *>(p) = v.toUInt();
        break;
    case SettingType::String:
        *static_cast<QString *>(p) = v.toString();
        break;
    case SettingType::Float:
        *static_cast<double *>(p) = v.toDouble();
        break;
    case SettingType::StringList:
        *static_cast<QStringList *>(p) = v.toStringList();
        break;
    }
}

std::span<const SettingDesc> SettingDescriptors()
{
    return kDescriptors;
}

void ReadSettingsGroup(TvnRegistry &reg, const char *key, const TvnSettings &defaults,
                       TvnSettings &s)
{
    reg.OpenKey(SettingsKey(QString::fromLatin1(key)));
    s.KeptValues.removeIf([key](const TvnKeptValue &k) { return k.Key == QLatin1StringView(key); });
    for (const SettingDesc &d : kDescriptors) {
        if (std::strcmp(d.Key, key) != 0)
            continue;
        const QString name = QString::fromLatin1(d.Name);
        void *p = d.Ref(s);
        const void *def = d.Ref(const_cast<TvnSettings &>(defaults));
        switch (d.Type) {
        case SettingType::Bool:
            *static_cast<bool *>(p) = reg.ReadBoolDef(name, *static_cast<const bool *>(def));
            break;
        case SettingType::Integer:
            *static_cast<qint32 *>(p) =
                readRanged(reg, d, *static_cast<const qint32 *>(def), kNoMin, kNoMax, s);
            break;
        case SettingType::Byte:
            *static_cast<quint8 *>(p) =
                quint8(readRanged(reg, d, *static_cast<const quint8 *>(def), 0, 255, s));
            break;
        case SettingType::Color:
            *static_cast<TvnColor *>(p) = TvnColor(
                reg.ReadIntegerDef(name, qint32(*static_cast<const TvnColor *>(def))));
            break;
        case SettingType::String:
            *static_cast<QString *>(p) =
                reg.ReadStringDef(name, *static_cast<const QString *>(def));
            break;
        case SettingType::Float:
            *static_cast<double *>(p) = reg.ReadFloatDef(name, *static_cast<const double *>(def));
            break;
        case SettingType::StringList: {
            const QString text = reg.ReadStringDef(name, QString());
            *static_cast<QStringList *>(p) =
                text.isEmpty() ? *static_cast<const QStringList *>(def) : splitLines(text);
            break;
        }
        }
    }
    reg.CloseKey();
}

namespace {

// One setting's value from `s` to the open key.
void writeSetting(TvnRegistry &reg, const SettingDesc &d, const TvnSettings &s)
{
    const QString name = QString::fromLatin1(d.Name);
    const void *p = d.Ref(const_cast<TvnSettings &>(s));
    switch (d.Type) {
    case SettingType::Bool:
        reg.WriteBool(name, *static_cast<const bool *>(p));
        break;
    case SettingType::Integer:
        reg.WriteInteger(name, storedForm(s, d, *static_cast<const qint32 *>(p)));
        break;
    case SettingType::Byte:
        reg.WriteInteger(name, storedForm(s, d, *static_cast<const quint8 *>(p)));
        break;
    case SettingType::Color:
        reg.WriteInteger(name, qint32(*static_cast<const TvnColor *>(p)));
        break;
    case SettingType::String:
        reg.WriteString(name, *static_cast<const QString *>(p));
        break;
    case SettingType::Float:
        reg.WriteFloat(name, *static_cast<const double *>(p));
        break;
    case SettingType::StringList:
        reg.WriteString(name, static_cast<const QStringList *>(p)->join(QStringLiteral("\r\n")));
        break;
    }
}

} // namespace

void WriteSettingsGroup(TvnRegistry &reg, const char *key, const TvnSettings &s)
{
    reg.OpenKey(SettingsKey(QString::fromLatin1(key)));
    for (const SettingDesc &d : kDescriptors)
        if (std::strcmp(d.Key, key) == 0 && !(d.Flags & NotWritten))
            writeSetting(reg, d, s);
    reg.CloseKey();
}

void WriteChangedSettingsGroup(TvnRegistry &reg, const char *key, const TvnSettings &loaded,
                               const TvnSettings &s)
{
    const QString path = SettingsKey(QString::fromLatin1(key));
    reg.OpenKey(path);
    for (const SettingDesc &d : kDescriptors) {
        if (std::strcmp(d.Key, key) != 0 || (d.Flags & NotWritten))
            continue;
        // Unchanged here: written only where the store has no value yet,
        // so that it holds every setting after an exit.
        if (d.get(s) == d.get(loaded)) {
            if (!reg.valueExists(path, QString::fromLatin1(d.Name)))
                writeSetting(reg, d, s);
            continue;
        }
        if (d.Type != SettingType::StringList) {
            writeSetting(reg, d, s);
            continue;
        }
        // Another copy may have changed the list meanwhile: only this
        // copy's own additions and removals reach it.
        const QStringList was = d.get(loaded).toStringList();
        const QStringList now = d.get(s).toStringList();
        const QString name = QString::fromLatin1(d.Name);
        const QString stored = reg.ReadStringDef(name, QString());
        QStringList list = stored.isEmpty() ? was : splitLines(stored);
        list.removeIf([&](const QString &e) { return was.contains(e) && !now.contains(e); });
        for (const QString &e : now)
            if (!was.contains(e) && !list.contains(e))
                list << e;
        reg.WriteString(name, list.join(QStringLiteral("\r\n")));
    }
    reg.CloseKey();
}

std::span<const PasswordSettingDesc> PasswordSettingDescriptors()
{
    return kPasswords;
}

void ReadSettingPasswords(SecretStore &store, const QHash<QString, QString> &moved,
                          TvnSettings &s)
{
    for (const PasswordSettingDesc &d : kPasswords) {
        const QString secretKey = secretKeyOf(d);
        const auto it = moved.constFind(secretKey);
        *d.Ref(s) = it != moved.constEnd() ? *it : LoadPassword(store, secretKey);
    }
}

void WriteSettingPasswords(SecretStore &store, const char *key, const TvnSettings &s)
{
    for (const PasswordSettingDesc &d : kPasswords) {
        if (key && std::strcmp(d.Key, key) != 0)
            continue;
        const QString secretKey = secretKeyOf(d);
        const QString &password = *d.Ref(const_cast<TvnSettings &>(s));
        // Only a change goes to the store: every exit would otherwise ask it
        // (and warn when it is away) for passwords that are already there.
        if (password != LoadPassword(store, secretKey))
            SavePassword(store, secretKey, password);
    }
}

void WriteChangedSettingPasswords(SecretStore &store, const TvnSettings &loaded, const TvnSettings &s)
{
    for (const PasswordSettingDesc &d : kPasswords) {
        const QString &password = *d.Ref(const_cast<TvnSettings &>(s));
        if (password != *d.Ref(const_cast<TvnSettings &>(loaded)))
            SavePassword(store, secretKeyOf(d), password);
    }
}

bool IsShortcutText(const QString &text)
{
    if (text.isEmpty())
        return true;
    const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (seq.isEmpty())
        return false;
    for (int i = 0; i < seq.count(); ++i) {
        if (seq[i].key() == Qt::Key_unknown)
            return false;
    }
    return true;
}

void ReadShortcuts(TvnRegistry &reg, TvnShortcuts &shortcuts)
{
    reg.OpenKey(SettingsKey(QStringLiteral("SHORTCUT")));
    for (int i = 0; i < ShortcutCount; ++i) {
        const std::optional<QString> text =
            reg.ReadStringOpt(QString::fromLatin1(ShortcutDefs[i].ValueName));
        shortcuts.Text[i] = text && IsShortcutText(*text)
                                ? *text
                                : QString::fromLatin1(ShortcutDefs[i].DefaultText);
    }
    reg.CloseKey();
}

void WriteShortcuts(TvnRegistry &reg, const TvnShortcuts &shortcuts)
{
    reg.OpenKey(SettingsKey(QStringLiteral("SHORTCUT")));
    for (int i = 0; i < ShortcutCount; ++i)
        reg.WriteString(QString::fromLatin1(ShortcutDefs[i].ValueName), shortcuts.Text[i]);
    reg.CloseKey();
}

void WriteChangedShortcuts(TvnRegistry &reg, const TvnShortcuts &loaded, const TvnShortcuts &shortcuts)
{
    const QString path = SettingsKey(QStringLiteral("SHORTCUT"));
    reg.OpenKey(path);
    for (int i = 0; i < ShortcutCount; ++i) {
        const QString name = QString::fromLatin1(ShortcutDefs[i].ValueName);
        if (shortcuts.Text[i] != loaded.Text[i] || !reg.valueExists(path, name))
            reg.WriteString(name, shortcuts.Text[i]);
    }
    reg.CloseKey();
}

void ApplyEditorFixedProperties(TvnMemoProp &prop, const QStringList &reservedWords)
{
    const TvnMemoProp fixed;
    prop.AutoCaretShape = fixed.AutoCaretShape;
    prop.ScrollLock = fixed.ScrollLock;
    prop.KeepCaret = fixed.KeepCaret;
    prop.ImageBarVisible = fixed.ImageBarVisible;
    prop.LineNumberLeftMargin = fixed.LineNumberLeftMargin;
    prop.LineNumberRightMargin = fixed.LineNumberRightMargin;
    prop.LineNumberDigits = fixed.LineNumberDigits;
    prop.LineNumberColor = fixed.LineNumberColor;
    prop.ScrollBarHorizontal = fixed.ScrollBarHorizontal;
    prop.ScrollBarVertical = fixed.ScrollBarVertical;
    prop.LeftMargin = fixed.LeftMargin;
    prop.CommentMarker = fixed.CommentMarker;
    prop.QuoteMark = fixed.QuoteMark;
    prop.DoubleQuoteMark = fixed.DoubleQuoteMark;
    prop.Brackets = {{QStringLiteral("/*"), QStringLiteral("*/"), prop.CommentColor,
                      prop.CommentBkColor}};
    prop.ReserveWordList = reservedWords;
}

} // namespace vn::internal
