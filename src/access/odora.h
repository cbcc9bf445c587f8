#pragma once

#include "access/dberror.h"
#include "access/odoramsg.h"
#include "platform/ocidecl.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

class QObject;

namespace vn::access
{

// ---------------------------------------------------------------------------
// Errors of the layer

// Base of every exception the access layer raises.
class EOCIErrorBase : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
    [[noreturn]] void raise() const override { throw *this; }
};

// A check of the layer itself refused (not an Oracle error).
class EOCIDBError : public EOCIErrorBase
{
public:
    using EOCIErrorBase::EOCIErrorBase;
    [[noreturn]] void raise() const override { throw *this; }
};

// Raises EOCIDBError; a named component prefixes its name and ": ".
[[noreturn]] void OCIDBError(const QString &text, const QObject *component = nullptr);
// The same for a message of the layer written in UTF-8 in its source.
[[noreturn]] void layerError(const char *text);
// Formats with "%s", "%d" and "%%" from the arguments in order; arguments
// without a placeholder are ignored.
[[noreturn]] void OCIDBErrorFmt(const QString &format, const QVariantList &args,
                                const QObject *component = nullptr);
QString OCIFormat(const QString &format, const QVariantList &args);

// Shows an exception the layer caught and goes on. The program installs a
// handler that shows it to the user; without one it goes to the log.
using OCIExceptionHandler = std::function<void(const std::exception &)>;
void SetOCIExceptionHandler(OCIExceptionHandler handler);
void OCIHandleException(const std::exception &e);
// Inside a catch block: shows the exception being handled.
void OCIHandleException();

// ---------------------------------------------------------------------------
// Client versions

// Five dot-separated fields, two decimal digits per field after the first:
// 8.1.7.0.0 gives 801070000. 64-bit, so that releases from 22 on fit.
qint64 OCIVersionToNumber(const QString &text);

inline constexpr qint64 OCIVersion80 = 800000000;
inline constexpr qint64 OCIVersion805 = 800050000;
inline constexpr qint64 OCIVersion81 = 801000000;
inline constexpr qint64 OCIVersion816 = 801060000;
inline constexpr qint64 OCIVersion90111 = 900010101;
inline constexpr qint64 OCIVersion92 = 902000000;

// ---------------------------------------------------------------------------
// Entry points of the client library

// One slot per entry point the layer binds, each of the exact type of the
// published prototype. A slot stays empty when the library lacks the name.
// The slots of the LOB open, close and is-open calls hold the file-only calls
// on a client below 8.1.
struct OCIApi {
    qint64 clientVersion = 0;
    // Looked up besides the table on a client of 9.2 or later, and left
    // empty without a word when the library lacks it: the environment is then
    // made the older way.
    decltype(&::OCIEnvNlsCreate) OCIEnvNlsCreate = nullptr;

#define VN_OCI_SLOT(name) decltype(&::name) name = nullptr;
    VN_OCI_SLOT(OCIInitialize)
    VN_OCI_SLOT(OCIEnvInit)
    VN_OCI_SLOT(OCIEnvCreate)
    VN_OCI_SLOT(OCIHandleAlloc)
    VN_OCI_SLOT(OCIHandleFree)
    VN_OCI_SLOT(OCIAttrSet)
    VN_OCI_SLOT(OCIAttrGet)
    VN_OCI_SLOT(OCIDescriptorAlloc)
    VN_OCI_SLOT(OCIDescriptorFree)
    VN_OCI_SLOT(OCIErrorGet)
    VN_OCI_SLOT(OCIServerAttach)
    VN_OCI_SLOT(OCIServerDetach)
    VN_OCI_SLOT(OCIServerVersion)
    VN_OCI_SLOT(OCIBreak)
    VN_OCI_SLOT(OCIReset)
    VN_OCI_SLOT(OCISessionBegin)
    VN_OCI_SLOT(OCISessionEnd)
    VN_OCI_SLOT(OCIPasswordChange)
    VN_OCI_SLOT(OCITransStart)
    VN_OCI_SLOT(OCITransCommit)
    VN_OCI_SLOT(OCITransRollback)
    VN_OCI_SLOT(OCITransDetach)
    VN_OCI_SLOT(OCITransPrepare)
    VN_OCI_SLOT(OCITransForget)
    VN_OCI_SLOT(OCIStmtPrepare)
    VN_OCI_SLOT(OCIStmtExecute)
    VN_OCI_SLOT(OCIStmtFetch)
    VN_OCI_SLOT(OCIStmtGetPieceInfo)
    VN_OCI_SLOT(OCIStmtSetPieceInfo)
    VN_OCI_SLOT(OCIParamGet)
    VN_OCI_SLOT(OCIResultSetToStmt)
    VN_OCI_SLOT(OCIDefineByPos)
    VN_OCI_SLOT(OCIDefineArrayOfStruct)
    VN_OCI_SLOT(OCIBindByPos)
    VN_OCI_SLOT(OCIBindByName)
    VN_OCI_SLOT(OCIBindDynamic)
    VN_OCI_SLOT(OCILobAppend)
    VN_OCI_SLOT(OCILobAssign)
    VN_OCI_SLOT(OCILobCopy)
    VN_OCI_SLOT(OCILobEnableBuffering)
    VN_OCI_SLOT(OCILobDisableBuffering)
    VN_OCI_SLOT(OCILobErase)
    VN_OCI_SLOT(OCILobFileExists)
    VN_OCI_SLOT(OCILobFileGetName)
    VN_OCI_SLOT(OCILobFileSetName)
    VN_OCI_SLOT(OCILobFlushBuffer)
    VN_OCI_SLOT(OCILobGetLength)
    VN_OCI_SLOT(OCILobLoadFromFile)
    VN_OCI_SLOT(OCILobLocatorIsInit)
    VN_OCI_SLOT(OCILobRead)
    VN_OCI_SLOT(OCILobTrim)
    VN_OCI_SLOT(OCILobWrite)
    VN_OCI_SLOT(OCILobClose)
    VN_OCI_SLOT(OCILobIsOpen)
    VN_OCI_SLOT(OCILobOpen)
    VN_OCI_SLOT(OCIDescribeAny)
    VN_OCI_SLOT(OCIDirPathAbort)
    VN_OCI_SLOT(OCIDirPathDataSave)
    VN_OCI_SLOT(OCIDirPathFinish)
    VN_OCI_SLOT(OCIDirPathFlushRow)
    VN_OCI_SLOT(OCIDirPathPrepare)
    VN_OCI_SLOT(OCIDirPathLoadStream)
    VN_OCI_SLOT(OCIDirPathColArrayEntryGet)
    VN_OCI_SLOT(OCIDirPathColArrayEntrySet)
    VN_OCI_SLOT(OCIDirPathColArrayRowGet)
    VN_OCI_SLOT(OCIDirPathColArrayReset)
    VN_OCI_SLOT(OCIDirPathColArrayToStream)
    VN_OCI_SLOT(OCIDirPathStreamReset)
    VN_OCI_SLOT(OCIDirPathStreamToStream)
#undef VN_OCI_SLOT
};

// One entry to look up: the exported name and the slot it fills.
struct OCIEntryBinding {
    const char *name;
    std::size_t slotOffset;
};

// The names to bind for a client version, in binding order.
std::vector<OCIEntryBinding> OCIEntryBindings(qint64 clientVersion);
// The name of the slot at an offset of OCIApi (for reports).
const char *OCISlotName(std::size_t slotOffset);

// Returns the slot when it is bound; raises "内部エラー($116)" otherwise, so
// that an operation needing a missing entry point fails in order instead of
// calling through an empty slot.
template <typename Fn> Fn OCIEntry(Fn slot)
{
    if (!slot)
        OCIDBError(QString::fromUtf8(msg::OCIMissingEntry));
    return slot;
}

// ---------------------------------------------------------------------------
// Process-wide loader state

QString OCIOracleHome();
// The Oracle home to use; when set before the first load, discovery is skipped.
void SetOCIOracleHome(const QString &home);
QString OCIHomeKey();
QString OCIDllName();
bool OCIPersonal();
QString OCITNSNames();
qint64 OCIClientVersion();
bool OCILoaded();
// The entry points bound by the last load; all empty before.
const OCIApi &OCIGlobalApi();
// The names that the loaded library lacked.
QStringList OCIMissingEntries();

class OCIDiscoverySource;

// Finds, checks, loads and binds the client library once per process. Safe to
// call from several threads at once: the others wait for the first. A failure
// leaves the library unloaded and may be retried.
void InitOCI();
// The same with another view of environment, files and registry (tests).
void InitOCI(const OCIDiscoverySource &source);
// Unloads the library; the paths found stay.
void FreeOCI();
// Unloads and forgets the paths as well (process end, tests).
void FinalizeOCI();

// ---------------------------------------------------------------------------
// Helpers

// LIKE match of value against mask with the given wildcards and escape
// character (a null QChar for none).
bool OCIStrLike(const QString &value, const QString &mask, bool ignoreCase = false,
                QChar manyWildcard = QLatin1Char('%'), QChar oneWildcard = QLatin1Char('_'),
                QChar escape = QLatin1Char('\\'));
// Position of the last occurrence of sub in text; -1 when either is empty or
// sub does not occur.
qsizetype StrRPos(const QString &text, const QString &sub);
// Equality that tolerates rounding: dates within a second, floating values
// within 1e-10; different types are unequal; two empties or two nulls equal.
bool OCIVarEqual(const QVariant &a, const QVariant &b);

// The null value of the layer (distinct from an empty, unassigned QVariant).
QVariant OCINullVariant();
bool OCIIsNull(const QVariant &v);
bool OCIIsEmpty(const QVariant &v);

} // namespace vn::access
