/*
 * Loads the database client library at run time and binds its exported calls into an OCIApi table
 * of function pointers. It also holds the error, version, LIKE-matching and value helpers the
 * access layer shares. One process-wide LoaderState, guarded by one mutex, keeps the found home,
 * library name, client version, loaded library and bound table. InitOCI fills it in order:
 * discovery, version check, tables-file lookup, load, then binding by the kEntries rows that suit
 * the client version. FreeOCI unloads but keeps the paths, while FinalizeOCI forgets them too.
 * Caught exceptions go to an installable handler, or to the log when none is set.
 */
#include "access/odora.h"

#include "access/odoradiscovery.h"
#include "access/odoramsg.h"
#include "platform/libloader.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>

namespace vn::access
{

// ---------------------------------------------------------------------------
// Errors

namespace
{

// Guards g_handler only; OCIHandleException copies the handler under it and calls the copy after
// release, so a handler may itself call SetOCIExceptionHandler without deadlocking on this
// non-recursive mutex.
std::mutex g_handlerMutex;
// An empty function here sends reports to qCritical instead.
OCIExceptionHandler g_handler;

} // namespace

void OCIDBError(const QString &text, const QObject *component)
{
    // The prefix is added only for a non-null component with a non-empty objectName; otherwise the
    // text is raised alone.
    if (component && !component->objectName().isEmpty())
        throw EOCIDBError(QStringLiteral("%1: %2").arg(component->objectName(), text));
    throw EOCIDBError(text);
}

void layerError(const char *text)
{
    OCIDBError(QString::fromUtf8(text));
}

// One pass copies the format and fills each %s with the next argument's text and each %d with it
// as a 64-bit integer. Example: "%s has %d rows, 100%%" with {"T", 7} gives "T has 7 rows, 100%".
QString OCIFormat(const QString &format, const QVariantList &args)
{
    QString out;
    out.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A '%' at the very end has no specifier after it and is copied as it is.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar spec = format.at(i + 1);
        if (spec == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
        } else if (spec == QLatin1Char('s') || spec == QLatin1Char('d')) {
            if (next < args.size()) {
                const QVariant &arg = args.at(next);
                out +=
                    spec == QLatin1Char('s') ? arg.toString() : QString::number(arg.toLongLong());
            }
            // The argument index advances even when the list is used up, so a placeholder past the
            // arguments becomes empty text.
            ++next;
            ++i;
        } else {
            // Any other specifier keeps the '%', and the next pass copies the letter, so "%x"
            // stays "%x".
            out += c;
        }
    }
    return out;
}

void OCIDBErrorFmt(const QString &format, const QVariantList &args, const QObject *component)
{
    OCIDBError(OCIFormat(format, args), component);
}

void SetOCIExceptionHandler(OCIExceptionHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_handler = std::move(handler);
}

void OCIHandleException(const std::exception &e)
{
    // The handler runs outside the lock because it may take long or set a new handler.
    OCIExceptionHandler handler;
    {
        std::lock_guard lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler)
        handler(e);
    else
        qCritical().noquote() << QString::fromUtf8(e.what());
}

void OCIHandleException()
{
    try {
        // Rethrows the exception in flight so it can be sorted by type; this must run inside a
        // catch block, since a bare throw with no current exception calls std::terminate.
        throw;
    } catch (const std::exception &e) {
        OCIHandleException(e);
    } catch (...) {
        // Anything not derived from std::exception is reported under a fixed text.
        OCIHandleException(std::runtime_error("unknown exception"));
    }
}

// ---------------------------------------------------------------------------
// Versions

qint64 OCIVersionToNumber(const QString &text)
{
    // Each of the five fields multiplies the total by 100 before it is added, and missing fields
    // count as 0. Example: "9.2" gives 9, 900, 90200, 9020000, 902000000.
    qint64 result = 0;
    QString rest = text;
    // Fields after the fifth are ignored.
    for (int field = 0; field < 5; ++field) {
        result *= 100;
        if (rest.isEmpty())
            continue;
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        QString part = dot < 0 ? rest : rest.left(dot);
        rest = dot < 0 ? QString() : rest.mid(dot + 1);
        part = part.trimmed();
        bool ok = false;
        // Empty, negative or non-digit text such as "0beta" adds nothing, but the field still
        // takes its two places.
        const qint64 n = part.toLongLong(&ok);
        // A field so large that it would overflow counts as not a number.
        if (ok && n >= 0 && n < 1000000000LL)
            result += n;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Entry-point table

namespace
{

// Which clients bind an entry point.
enum class BoundOn {
    Every,
    Before81,      // the old environment calls
    From81,        // what came with 8.1
    From81To90111, // the stream copy, gone again in 9.0.1.1
};

// One row of kEntries; bindOCIEntries writes the found symbol at slotOffset bytes into OCIApi.
struct EntryRow {
    const char *name; // the slot's name, and the export bound into it
    std::size_t slotOffset;
    BoundOn boundOn;
    const char *oldName; // the export bound into the slot below 8.1, when another
};

// offsetof on a member OCIApi lacks does not compile, so every row names a real slot.
#define VN_ENTRY(name, boundOn)                                                                    \
    EntryRow                                                                                       \
    {                                                                                              \
#name, offsetof(OCIApi, name), BoundOn::boundOn, nullptr                                   \
    }
// A row bound on every client whose export has another name below 8.1.
#define VN_ENTRY_OLD(name, oldName)                                                                \
    EntryRow                                                                                       \
    {                                                                                              \
#name, offsetof(OCIApi, name), BoundOn::Every, #oldName                                    \
    }

// Every slot once, in binding order.
constexpr EntryRow kEntries[] = {
    VN_ENTRY(OCIInitialize, Before81),
    VN_ENTRY(OCIEnvInit, Before81),
    VN_ENTRY(OCIEnvCreate, From81),
    VN_ENTRY(OCIHandleAlloc, Every),
    VN_ENTRY(OCIHandleFree, Every),
    VN_ENTRY(OCIAttrSet, Every),
    VN_ENTRY(OCIAttrGet, Every),
    VN_ENTRY(OCIDescriptorAlloc, Every),
    VN_ENTRY(OCIDescriptorFree, Every),
    VN_ENTRY(OCIErrorGet, Every),
    VN_ENTRY(OCIServerAttach, Every),
    VN_ENTRY(OCIServerDetach, Every),
    VN_ENTRY(OCIServerVersion, Every),
    VN_ENTRY(OCIBreak, Every),
    VN_ENTRY(OCIReset, From81),
    VN_ENTRY(OCISessionBegin, Every),
    VN_ENTRY(OCISessionEnd, Every),
    VN_ENTRY(OCIPasswordChange, Every),
    VN_ENTRY(OCITransStart, Every),
    VN_ENTRY(OCITransCommit, Every),
    VN_ENTRY(OCITransRollback, Every),
    VN_ENTRY(OCITransDetach, Every),
    VN_ENTRY(OCITransPrepare, Every),
    VN_ENTRY(OCITransForget, Every),
    VN_ENTRY(OCIStmtPrepare, Every),
    VN_ENTRY(OCIStmtExecute, Every),
    VN_ENTRY(OCIStmtFetch, Every),
    VN_ENTRY(OCIStmtGetPieceInfo, Every),
    VN_ENTRY(OCIStmtSetPieceInfo, Every),
    VN_ENTRY(OCIParamGet, Every),
    VN_ENTRY(OCIResultSetToStmt, Every),
    VN_ENTRY(OCIDefineByPos, Every),
    VN_ENTRY(OCIDefineArrayOfStruct, Every),
    VN_ENTRY(OCIBindByPos, Every),
    VN_ENTRY(OCIBindByName, Every),
    VN_ENTRY(OCIBindDynamic, Every),
    VN_ENTRY(OCILobAppend, Every),
    VN_ENTRY(OCILobAssign, Every),
    VN_ENTRY(OCILobCopy, Every),
    VN_ENTRY(OCILobEnableBuffering, Every),
    VN_ENTRY(OCILobDisableBuffering, Every),
    VN_ENTRY(OCILobErase, Every),
    VN_ENTRY(OCILobFileExists, Every),
    VN_ENTRY(OCILobFileGetName, Every),
    VN_ENTRY(OCILobFileSetName, Every),
    VN_ENTRY(OCILobFlushBuffer, Every),
    VN_ENTRY(OCILobGetLength, Every),
    VN_ENTRY(OCILobLoadFromFile, Every),
    VN_ENTRY(OCILobLocatorIsInit, Every),
    VN_ENTRY(OCILobRead, Every),
    VN_ENTRY(OCILobTrim, Every),
    VN_ENTRY(OCILobWrite, Every),
    VN_ENTRY_OLD(OCILobClose, OCILobFileClose),
    VN_ENTRY_OLD(OCILobIsOpen, OCILobFileIsOpen),
    VN_ENTRY_OLD(OCILobOpen, OCILobFileOpen),
    VN_ENTRY(OCIDescribeAny, Every),
    VN_ENTRY(OCIDirPathAbort, From81),
    VN_ENTRY(OCIDirPathDataSave, From81),
    VN_ENTRY(OCIDirPathFinish, From81),
    VN_ENTRY(OCIDirPathFlushRow, From81),
    VN_ENTRY(OCIDirPathPrepare, From81),
    VN_ENTRY(OCIDirPathLoadStream, From81),
    VN_ENTRY(OCIDirPathColArrayEntryGet, From81),
    VN_ENTRY(OCIDirPathColArrayEntrySet, From81),
    VN_ENTRY(OCIDirPathColArrayRowGet, From81),
    VN_ENTRY(OCIDirPathColArrayReset, From81),
    VN_ENTRY(OCIDirPathColArrayToStream, From81),
    VN_ENTRY(OCIDirPathStreamReset, From81),
    VN_ENTRY(OCIDirPathStreamToStream, From81To90111),
};

#undef VN_ENTRY
#undef VN_ENTRY_OLD

// The slots follow the version field one after the other; a slot added there
// and not here would never be bound.
static_assert(std::size(kEntries) ==
              (sizeof(OCIApi) - offsetof(OCIApi, OCIInitialize)) / sizeof(void (*)()));

// Example: 9.0.1.1.1 (900010101) is not below OCIVersion90111, so OCIDirPathStreamToStream is
// skipped, while 8.1.7 (801070000) binds it.
bool boundFor(BoundOn boundOn, qint64 clientVersion)
{
    const bool v81 = clientVersion >= OCIVersion81;
    switch (boundOn) {
    case BoundOn::Every:
        return true;
    case BoundOn::Before81:
        return !v81;
    case BoundOn::From81:
        return v81;
    case BoundOn::From81To90111:
        return v81 && clientVersion < OCIVersion90111;
    }
    // Reached only by a value outside the enumerators.
    return false;
}

} // namespace

std::vector<OCIEntryBinding> OCIEntryBindings(qint64 clientVersion)
{
    // The 8.1 test is needed again here because it also picks the export name, not only the row.
    const bool v81 = clientVersion >= OCIVersion81;
    std::vector<OCIEntryBinding> b;
    for (const EntryRow &e : kEntries)
        if (boundFor(e.boundOn, clientVersion))
            b.push_back({!v81 && e.oldName ? e.oldName : e.name, e.slotOffset});
    return b;
}

const char *OCISlotName(std::size_t slotOffset)
{
    // A linear search over the table. The clientVersion and OCIEnvNlsCreate fields lie outside
    // kEntries and give the empty string, as does any unknown offset.
    for (const EntryRow &e : kEntries)
        if (e.slotOffset == slotOffset)
            return e.name;
    return "";
}

// ---------------------------------------------------------------------------
// Loader

namespace
{

// The accessors below read these fields under mutex. loaded turns true only after a complete load
// and bind, and missing lists the exports the last binding lacked.
struct LoaderState {
    std::mutex mutex;
    QString oracleHome;
    QString homeKey;
    QString dllName;
    bool personal = false;
    QString tnsNames;
    qint64 clientVersion = 0;
    bool loaded = false;
    vn::platform::DynamicLibrary library;
    OCIApi api;
    QStringList missing;
};

LoaderState &state()
{
    // A function-local static is built on first use, and C++ makes that first construction
    // thread-safe.
    static LoaderState s;
    return s;
}

// A field of the loader state, read under its lock.
template <typename T> T lockedField(T LoaderState::*field)
{
    std::lock_guard lock(state().mutex);
    // Returns a copy, so the value a caller holds cannot change after the lock is released.
    return state().*field;
}

void loadLibrary(LoaderState &s)
{
    // A no-op when the library is already loaded, since both checkOCIVersion and InitOCI call it.
    if (s.library.isLoaded())
        return;
    if (!s.library.load(s.dllName))
        OCIDBErrorFmt(QString::fromUtf8(msg::OCILoadFailed), {s.library.errorString()});
}

void unloadLibrary(LoaderState &s)
{
    if (s.library.isLoaded())
        s.library.unload();
    s.api = OCIApi();
}

// The release of the library: from its file names when one carries it,
// otherwise from the library itself.
void checkOCIVersion(LoaderState &s, const OCIDiscoverySource &source)
{
    // A version read from the name chain spares loading the library just to ask it; otherwise the
    // library is loaded and its OCIClientVersion export is asked, when present.
    std::optional<QString> text = OCIVersionFromNameChain(source, s.dllName);
    if (!text) {
        loadLibrary(s);
        auto ask = s.library.function<decltype(&::OCIClientVersion)>("OCIClientVersion");
        if (ask) {
            sword major = 0, minor = 0, update = 0, patch = 0, port = 0;
            ask(&major, &minor, &update, &patch, &port);
            // The five numbers joined by dots make the text OCIVersionToNumber reads.
            text = QStringLiteral("%1.%2.%3.%4.%5")
                       .arg(major)
                       .arg(minor)
                       .arg(update)
                       .arg(patch)
                       .arg(port);
        }
    }
    // Having no version at all gives 0, which the test below refuses like any release before 8.0.
    s.clientVersion = text ? OCIVersionToNumber(*text) : 0;
    if (s.clientVersion < OCIVersion80) {
        unloadLibrary(s);
        OCIDBErrorFmt(QString::fromUtf8(msg::OCIBadVersion),
                      {text.value_or(QString::fromUtf8(msg::OCIUndefinedVersion))});
    }
}

void bindOCIEntries(LoaderState &s)
{
    // Starts from an empty table so no slot of an earlier binding survives; the version goes in
    // with the pointers for users of OCIGlobalApi.
    s.api = OCIApi();
    s.api.clientVersion = s.clientVersion;
    s.missing.clear();
    for (const OCIEntryBinding &b : OCIEntryBindings(s.clientVersion)) {
        void *sym = s.library.symbol(b.name);
        // A lacking export leaves its slot null and is listed; OCIEntry raises only when that slot
        // is used.
        if (!sym) {
            s.missing << QString::fromLatin1(b.name);
            continue;
        }
        // Copies the symbol's address bytes into the slot at its offset, since one loop fills
        // slots of many different pointer types.
        std::memcpy(reinterpret_cast<char *>(&s.api) + b.slotOffset, &sym, sizeof sym);
    }
    // Outside the table and never listed in missing, so its absence stays silent.
    if (s.clientVersion >= OCIVersion92)
        s.api.OCIEnvNlsCreate =
            s.library.function<decltype(&::OCIEnvNlsCreate)>("OCIEnvNlsCreate");
}

} // namespace

QString OCIOracleHome()
{
    return lockedField(&LoaderState::oracleHome);
}

void SetOCIOracleHome(const QString &home)
{
    std::lock_guard lock(state().mutex);
    // Takes effect at the next load only: InitOCI returns early while loaded and hands this value
    // to FindOracleHome as a hint.
    state().oracleHome = home;
}

QString OCIHomeKey()
{
    return lockedField(&LoaderState::homeKey);
}

QString OCIDllName()
{
    return lockedField(&LoaderState::dllName);
}

bool OCIPersonal()
{
    return lockedField(&LoaderState::personal);
}

QString OCITNSNames()
{
    return lockedField(&LoaderState::tnsNames);
}

qint64 OCIClientVersion()
{
    return lockedField(&LoaderState::clientVersion);
}

bool OCILoaded()
{
    return lockedField(&LoaderState::loaded);
}

const OCIApi &OCIGlobalApi()
{
    // Returned without the lock; FreeOCI and FinalizeOCI reset every slot in it to null.
    return state().api;
}

QStringList OCIMissingEntries()
{
    return lockedField(&LoaderState::missing);
}

void InitOCI()
{
    InitOCI(OCISystemSource());
}

void InitOCI(const OCIDiscoverySource &source)
{
    LoaderState &s = state();
    QStringList missing;
    {
        // Held through the whole discovery and load, so a second caller waits and then returns on
        // loaded.
        std::lock_guard lock(s.mutex);
        if (s.loaded)
            return;
        OCIHomeInfo info{s.oracleHome, s.homeKey, s.dllName, s.personal};
        // The stored home, key, name and flag go in as hints, and the result is stored before the
        // checks so it stays after a failure.
        info = FindOracleHome(source, info);
        s.oracleHome = info.oracleHome;
        s.homeKey = info.homeKey;
        s.dllName = info.dllName;
        s.personal = info.personal;
        try {
            checkOCIVersion(s, source);
            s.tnsNames = FindTNSNames(source, s.homeKey, s.oracleHome, s.clientVersion);
            loadLibrary(s);
            bindOCIEntries(s);
        } catch (...) {
            unloadLibrary(s);
            throw;
        }
        s.loaded = true;
        // Copied out for reporting after the lock is released.
        missing = s.missing;
    }
    // Shown outside the lock: the handler may wait for the user interface,
    // which may itself be waiting to load.
    for (qsizetype i = 0; i < missing.size(); ++i)
        OCIHandleException(EOCIDBError(QString::fromUtf8(msg::OCIMissingEntry)));
}

void FreeOCI()
{
    LoaderState &s = state();
    std::lock_guard lock(s.mutex);
    // A no-op when nothing is loaded; the kept paths and version serve as hints to the next
    // InitOCI.
    if (!s.loaded)
        return;
    unloadLibrary(s);
    s.loaded = false;
}

void FinalizeOCI()
{
    LoaderState &s = state();
    std::lock_guard lock(s.mutex);
    // Unloads even when loaded is false, then resets every field to its start value.
    unloadLibrary(s);
    s.loaded = false;
    s.oracleHome.clear();
    s.homeKey.clear();
    s.dllName.clear();
    s.tnsNames.clear();
    s.personal = false;
    s.clientVersion = 0;
    s.missing.clear();
}

// ---------------------------------------------------------------------------
// Helpers

namespace
{

// One mask position after escapes are resolved; ch matters only for Literal tokens.
struct MaskToken {
    enum Kind { Literal, One, Many } kind;
    QChar ch;
};

} // namespace

bool OCIStrLike(const QString &value, const QString &mask, bool ignoreCase, QChar manyWildcard,
                QChar oneWildcard, QChar escape)
{
    std::vector<MaskToken> tokens;
    tokens.reserve(mask.size());
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        // The escape is tested before the wildcards, so when it is the same character as a
        // wildcard, the escape wins.
        if (!escape.isNull() && c == escape) {
            // A trailing escape character stands for itself.
            const QChar lit = i + 1 < mask.size() ? mask.at(++i) : c;
            tokens.push_back({MaskToken::Literal, lit});
        } else if (c == manyWildcard) {
            tokens.push_back({MaskToken::Many, c});
        } else if (c == oneWildcard) {
            tokens.push_back({MaskToken::One, c});
        } else {
            tokens.push_back({MaskToken::Literal, c});
        }
    }
    // A mask made only of many-wildcards matches any value, the empty one too, before the empty
    // test below.
    const bool onlyMany = !tokens.empty() && std::all_of(tokens.begin(), tokens.end(), [](auto &t) {
        return t.kind == MaskToken::Many;
    });
    if (onlyMany)
        return true;
    // Otherwise an empty value matches nothing, even "_", and an empty mask matches nothing, not
    // even an empty value.
    if (value.isEmpty() || mask.isEmpty())
        return false;

    // Case is folded with toUpper on the value and on literal tokens alike.
    const QString v = ignoreCase ? value.toUpper() : value;
    if (ignoreCase) {
        for (MaskToken &t : tokens)
            if (t.kind == MaskToken::Literal)
                t.ch = t.ch.toUpper();
    }

    // Greedy walk that goes back to the last many-character wildcard on a
    // mismatch: linear in the value for each wildcard, never exponential.
    const qsizetype n = v.size();
    const qsizetype m = qsizetype(tokens.size());
    qsizetype i = 0, t = 0, starT = -1, starI = 0;
    // Trace of "abc" against "a%c": 'a' matches; '%' records starT=1, starI=1; 'c' fails on 'b',
    // so the wildcard takes 'b' and i becomes 2; 'c' matches, and the mask ends with t == m.
    while (i < n) {
        if (t < m && tokens[t].kind == MaskToken::One) {
            ++i;
            ++t;
        } else if (t < m && tokens[t].kind == MaskToken::Literal && tokens[t].ch == v.at(i)) {
            ++i;
            ++t;
        } else if (t < m && tokens[t].kind == MaskToken::Many) {
            starT = t++;
            starI = i;
        } else if (starT >= 0) {
            // The last many-wildcard absorbs one more character, and the mask after it is tried
            // again from there.
            t = starT + 1;
            i = ++starI;
        } else {
            return false;
        }
    }
    // Many-wildcards left at the end match the empty rest of the value.
    while (t < m && tokens[t].kind == MaskToken::Many)
        ++t;
    return t == m;
}

qsizetype StrRPos(const QString &text, const QString &sub)
{
    // The guard makes an empty sub give -1 rather than a position.
    if (text.isEmpty() || sub.isEmpty())
        return -1;
    return text.lastIndexOf(sub);
}

QVariant OCINullVariant()
{
    // Holds a std::nullptr_t, so it is valid and differs from an empty QVariant; OCIIsNull tests
    // only for that type.
    return QVariant::fromValue(nullptr);
}

bool OCIIsNull(const QVariant &v)
{
    return v.metaType().id() == QMetaType::Nullptr;
}

bool OCIIsEmpty(const QVariant &v)
{
    return !v.isValid();
}

bool OCIVarEqual(const QVariant &a, const QVariant &b)
{
    // Types are compared first, so an int 1 and a double 1.0 are unequal.
    if (a.metaType() != b.metaType())
        return false;
    if (!a.isValid())
        return true;
    switch (a.metaType().id()) {
    case QMetaType::Nullptr:
        return true;
    case QMetaType::QDateTime: {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        if (!x.isValid() || !y.isValid())
            return x.isValid() == y.isValid();
        // Example: 12:00:00.000 and 12:00:01.000 are equal, being 1000 ms apart, but 12:00:01.001
        // is not.
        return std::llabs(x.msecsTo(y)) <= 1000;
    }
    case QMetaType::Double:
        // The tolerance is absolute, not relative to the size of the values.
        return std::fabs(a.toDouble() - b.toDouble()) <= 1e-10;
    case QMetaType::Float:
        // Floats are widened to double before subtracting, then held to the same 1e-10.
        return std::fabs(double(a.toFloat()) - double(b.toFloat())) <= 1e-10;
    default:
        // All other types use QVariant's own equality.
        return a == b;
    }
}

} // namespace vn::access
