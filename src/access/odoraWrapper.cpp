#include "access/odoraWrapper.h"

#include "access/odoramsg.h"

#include <QObject>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vn::access
{

namespace
{

const OCIApi kNoApi{};

constexpr ub4 kErrorBufferSize = 512;
constexpr ub4 kVersionBufferSize = 1024;

} // namespace

// ---------------------------------------------------------------------------
// Error records and exceptions

TOCIErrorMessage::TOCIErrorMessage(sb4 errorCode, const QString &message, int level)
    : ErrorCode(errorCode), Message(message), Level(level), ObjName(objNameOf(message))
{
}

QString TOCIErrorMessage::objNameOf(const QString &message)
{
    qsizetype end = message.size();
    for (QChar stop : {QLatin1Char('\r'), QLatin1Char('\n')}) {
        const qsizetype at = message.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    const QString line = message.left(end);
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype close = line.indexOf(QLatin1Char(')'));
    if (close < 0)
        return QString();
    if (open < 0)
        return line.left(close);
    if (close < open)
        return QString();
    return line.mid(open + 1, close - open - 1);
}

EOCINativeError::EOCINativeError(const QString &initialMessage)
    : EOCIErrorBase(initialMessage), m_initial(initialMessage)
{
}

EOCINativeError::EOCINativeError(const QString &initialMessage, const OCIApi &api, OCIError *errhp)
    : EOCINativeError(initialMessage)
{
    if (!api.OCIErrorGet || !errhp)
        return;
    for (ub4 record = 1;; ++record) {
        sb4 code = 0;
        OraText buffer[kErrorBufferSize] = {};
        const sword status = api.OCIErrorGet(errhp, record, nullptr, &code, buffer,
                                             kErrorBufferSize, OCI_HTYPE_ERROR);
        // A broken error handle must not keep the loop going.
        if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
            break;
        buffer[kErrorBufferSize - 1] = 0;
        addError(TOCIErrorMessage(code, QString::fromUtf8(reinterpret_cast<const char *>(buffer)),
                                  int(record)));
    }
}

void EOCINativeError::addError(const TOCIErrorMessage &record)
{
    m_errors.push_back(record);
    if (m_errors.size() == 1)
        setMessage(m_initial + QStringLiteral("\r\n") + record.Message);
}

EOCISystemError::EOCISystemError(sword status) : EOCISystemError(status, statusName(status)) {}

EOCISystemError::EOCISystemError(sword status, const QString &message)
    : EOCIErrorBase(message), Status(status)
{
}

QString EOCISystemError::statusName(sword status)
{
    switch (status) {
    case OCI_SUCCESS_WITH_INFO:
        return QStringLiteral("OCI_SUCCESS_WITH_INFO");
    case OCI_NEED_DATA:
        return QStringLiteral("OCI_NEED_DATA");
    case OCI_NO_DATA:
        return QStringLiteral("OCI_NO_DATA");
    case OCI_CONTINUE:
        return QStringLiteral("OCI_CONTINUE");
    case OCI_STILL_EXECUTING:
        return QStringLiteral("OCI_STILL_EXECUTING");
    case OCI_INVALID_HANDLE:
        return QStringLiteral("OCI_INVALID_HANDLE");
    default:
        return QString();
    }
}

// ---------------------------------------------------------------------------
// TOCIHandle

TOCIHandle::TOCIHandle() : m_api(&kNoApi) {}

TOCIHandle::~TOCIHandle()
{
    freeHandle();
}

void TOCIHandle::freeHandle() noexcept
{
    if (!Handle || !OwnHandle)
        return;
    void *handle = Handle;
    Handle = nullptr;
    try {
        const sword status = IsDescriptor ? OCIEntry(api().OCIDescriptorFree)(handle, HandleType)
                                          : OCIEntry(api().OCIHandleFree)(handle, HandleType);
        if (status != OCI_SUCCESS)
            Check(status);
    } catch (...) {
        // A destructor never raises; the failure is shown and freeing goes on.
        OCIHandleException();
    }
}

void TOCIHandle::setOwner(TOCIHandle *owner)
{
    Owner = owner;
    if (owner) {
        m_api = owner->m_api;
        OwningComponent = owner->OwningComponent;
    }
}

void TOCIHandle::AllocHandle(TOCIEnvironment *env, ub4 type)
{
    void *handle = nullptr;
    Check(OCIEntry(api().OCIHandleAlloc)(env->Handle, &handle, type, 0, nullptr));
    Handle = handle;
    HandleType = type;
    OwnHandle = true;
}

void TOCIHandle::SetAttrBytes(ub4 attribute, const QByteArray &bytes)
{
    QByteArray copy = bytes;
    Check(OCIEntry(api().OCIAttrSet)(Handle, HandleType, copy.data(), ub4(copy.size()), attribute,
                                     errorHandle()));
}

void TOCIHandle::SetAttrStr(ub4 attribute, const QString &text)
{
    SetAttrBytes(attribute, text.toUtf8());
}

QString TOCIHandle::GetAttrStr(ub4 attribute)
{
    OraText *text = nullptr;
    ub4 size = 0;
    Check(OCIEntry(api().OCIAttrGet)(Handle, HandleType, &text, &size, attribute, errorHandle()));
    if (!text)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char *>(text), qsizetype(size));
}

void TOCIHandle::SetAttrHandle(ub4 attribute, void *value)
{
    Check(OCIEntry(api().OCIAttrSet)(Handle, HandleType, value, 0, attribute, errorHandle()));
}

void *TOCIHandle::GetAttrHandle(ub4 attribute)
{
    void *value = nullptr;
    Check(
        OCIEntry(api().OCIAttrGet)(Handle, HandleType, &value, nullptr, attribute, errorHandle()));
    return value;
}

ub2 TOCIHandle::GetAttrUB2(ub4 attribute)
{
    ub2 value = 0;
    Check(
        OCIEntry(api().OCIAttrGet)(Handle, HandleType, &value, nullptr, attribute, errorHandle()));
    return value;
}

ub4 TOCIHandle::GetAttrUB4(ub4 attribute)
{
    ub4 value = 0;
    Check(
        OCIEntry(api().OCIAttrGet)(Handle, HandleType, &value, nullptr, attribute, errorHandle()));
    return value;
}

void TOCIHandle::GetAttrRaw(ub4 attribute, void *value, ub4 *size)
{
    Check(OCIEntry(api().OCIAttrGet)(Handle, HandleType, value, size, attribute, errorHandle()));
}

TOCIError *TOCIHandle::GetError()
{
    if (!m_error) {
        for (TOCIHandle *h = this; h; h = h->Owner) {
            if (auto *env = dynamic_cast<TOCIEnvironment *>(h)) {
                m_error = env->Error();
                break;
            }
        }
    }
    return m_error;
}

OCIError *TOCIHandle::errorHandle()
{
    TOCIError *e = GetError();
    return e ? static_cast<OCIError *>(e->Handle) : nullptr;
}

void TOCIHandle::Check(sword status)
{
    if (status == OCI_SUCCESS)
        return;
    TOCIError *e = GetError();
    if (!e) {
        // Nothing to read records from (the error handle itself failed).
        if (status < 0 || status == OCI_NEED_DATA || status == OCI_NO_DATA)
            throw EOCISystemError(status, status == OCI_ERROR
                                              ? QStringLiteral("OCI_ERROR")
                                              : EOCISystemError::statusName(status));
        return;
    }
    e->Check(OwningComponent, status);
}

// ---------------------------------------------------------------------------
// TOCIError

TOCIError::TOCIError(TOCIEnvironment *env)
{
    setOwner(env);
    void *handle = nullptr;
    const sword status =
        OCIEntry(api().OCIHandleAlloc)(env->Handle, &handle, OCI_HTYPE_ERROR, 0, nullptr);
    // Without an error handle there are no records to read: name the status.
    if (status != OCI_SUCCESS || !handle)
        throw EOCISystemError(status, status == OCI_ERROR ? QStringLiteral("OCI_ERROR")
                                                          : EOCISystemError::statusName(status));
    Handle = handle;
    HandleType = OCI_HTYPE_ERROR;
    OwnHandle = true;
    m_error = this;
}

TOCIError::TOCIError(TOCIEnvironment *env, OCIError *handle)
{
    setOwner(env);
    m_error = this;
    Handle = handle;
    HandleType = OCI_HTYPE_ERROR;
}

TOCIError::~TOCIError()
{
    // Freed here, while no hook of this object is called any more.
    m_error = nullptr;
    Owner = nullptr;
    freeHandle();
}

void TOCIError::setErrorHook(TOCIErrorEvent hook, QObject *hookObject)
{
    m_errorHook = std::move(hook);
    if (hookObject)
        m_hookObject = hookObject;
}

void TOCIError::setWarningHook(TOCIErrorEvent hook, QObject *hookObject)
{
    m_warningHook = std::move(hook);
    if (hookObject)
        m_hookObject = hookObject;
}

void TOCIError::ClearWarning()
{
    m_warning.reset();
}

void TOCIError::passThrough(const TOCIErrorEvent &hook, QObject *sender,
                            std::unique_ptr<EOCIErrorBase> &e) const
{
    if (hook)
        hook(sender ? sender : m_hookObject, e);
}

void TOCIError::Check(QObject *sender, sword status)
{
    std::unique_ptr<EOCIErrorBase> e;
    switch (status) {
    case OCI_SUCCESS:
        return;
    case OCI_SUCCESS_WITH_INFO: {
        m_warning = std::make_unique<EOCINativeError>(QStringLiteral("OCI_SUCCESS_WITH_INFO"),
                                                      api(), static_cast<OCIError *>(Handle));
        // The hook gets its own copy: whatever it does with it, the kept
        // warning stays valid.
        std::unique_ptr<EOCIErrorBase> w = std::make_unique<EOCINativeError>(*m_warning);
        passThrough(m_warningHook, sender, w);
        return;
    }
    case OCI_ERROR:
        e = std::make_unique<EOCINativeError>(QString(), api(), static_cast<OCIError *>(Handle));
        break;
    case OCI_NEED_DATA:
    case OCI_NO_DATA:
    case OCI_INVALID_HANDLE:
    case OCI_STILL_EXECUTING:
    case OCI_CONTINUE:
        e = std::make_unique<EOCISystemError>(status);
        break;
    default:
        if (status > 0)
            return;
        // An unknown failure is still a failure: report it with its number.
        e = std::make_unique<EOCISystemError>(status, QStringLiteral("OCI status %1").arg(status));
        break;
    }
    passThrough(m_errorHook, sender, e);
    if (e)
        e->raise();
}

// ---------------------------------------------------------------------------
// TOCIEnvironment

TOCIEnvironment::TOCIEnvironment(ub4 modes, TOCIErrorEvent warningHook, TOCIErrorEvent errorHook)
{
    InitOCI();
    m_api = &OCIGlobalApi();
    create(modes, std::move(warningHook), std::move(errorHook));
}

TOCIEnvironment::TOCIEnvironment(const OCIApi &api, ub4 modes, TOCIErrorEvent warningHook,
                                 TOCIErrorEvent errorHook)
{
    m_api = &api;
    create(modes, std::move(warningHook), std::move(errorHook));
}

TOCIEnvironment::TOCIEnvironment(Wrap, const OCIApi &api)
{
    m_api = &api;
}

void TOCIEnvironment::create(ub4 modes, TOCIErrorEvent warningHook, TOCIErrorEvent errorHook)
{
    const bool v81 = api().clientVersion >= OCIVersion81;
    ub4 mode = OCI_THREADED | OCI_OBJECT;
    if (v81)
        mode |= modes & (OCI_EVENTS | OCI_SHARED);
    OCIEnv *env = nullptr;
    sword status;
    if (v81 && api().OCIEnvNlsCreate) {
        // The program speaks UTF-8 whatever NLS_LANG says: without the ids
        // the client would take its character set from NLS_LANG (US7ASCII
        // when unset) and turn every other character into "?".
        status = api().OCIEnvNlsCreate(&env, mode, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                       OCI_AL32UTF8_ID, OCI_AL32UTF8_ID);
    } else if (v81) {
        status = OCIEntry(api().OCIEnvCreate)(&env, mode, nullptr, nullptr, nullptr, nullptr, 0,
                                              nullptr);
    } else {
        status = OCIEntry(api().OCIInitialize)(mode, nullptr, nullptr, nullptr, nullptr);
        if (status == OCI_SUCCESS)
            status = OCIEntry(api().OCIEnvInit)(&env, OCI_DEFAULT, 0, nullptr);
    }
    if (!env)
        throw EOCISystemError(status, status == OCI_ERROR ? QStringLiteral("OCI_ERROR")
                                                          : EOCISystemError::statusName(status));
    Handle = env;
    HandleType = OCI_HTYPE_ENV;
    OwnHandle = true;
    try {
        m_ownError = std::make_unique<TOCIError>(this);
        m_error = m_ownError.get();
        m_ownError->setWarningHook(std::move(warningHook));
        m_ownError->setErrorHook(std::move(errorHook));
        // Judged only now, so that the hooks see a failed creation.
        Check(status);
    } catch (...) {
        m_error = nullptr;
        m_ownError.reset();
        freeHandle();
        throw;
    }
}

std::unique_ptr<TOCIEnvironment> TOCIEnvironment::CreateUsingHandle(OCIEnv *handle,
                                                                    TOCIErrorEvent warningHook,
                                                                    TOCIErrorEvent errorHook,
                                                                    OCIError *errorHandle)
{
    InitOCI();
    std::unique_ptr<TOCIEnvironment> env(new TOCIEnvironment(Wrap{}, OCIGlobalApi()));
    env->Handle = handle;
    env->HandleType = OCI_HTYPE_ENV;
    env->OwnHandle = false;
    env->m_ownError = std::make_unique<TOCIError>(env.get(), errorHandle);
    env->m_error = env->m_ownError.get();
    env->m_ownError->setWarningHook(std::move(warningHook));
    env->m_ownError->setErrorHook(std::move(errorHook));
    return env;
}

TOCIEnvironment::~TOCIEnvironment()
{
    // The error handle goes first; the environment frees itself after it.
    m_error = nullptr;
    m_ownError.reset();
    freeHandle();
}

// ---------------------------------------------------------------------------
// TOCIService

TOCIService::TOCIService(TOCIEnvironment *env) : m_env(env), m_nonBlocking(true)
{
    setOwner(env);
    AllocHandle(env, OCI_HTYPE_SVCCTX);
}

TOCIService::TOCIService(TOCIEnvironment *env, OCISvcCtx *handle) : m_env(env), m_nonBlocking(false)
{
    setOwner(env);
    Handle = handle;
    HandleType = OCI_HTYPE_SVCCTX;
}

void TOCIService::SetNonBlocking(bool value)
{
    if (value == m_nonBlocking)
        return;
    m_nonBlocking = value;
    ToggleNonBlocking();
}

void TOCIService::ToggleNonBlocking()
{
    if (api().clientVersion < OCIVersion805)
        return;
    // Each set switches the mode, so the handle is first asked which mode it
    // is in: a new handle blocks although the record starts non-blocking,
    // and a blind switch would leave it in the mode the record does not say.
    ub1 current = 0;
    if (api().OCIAttrGet &&
        api().OCIAttrGet(Handle, HandleType, &current, nullptr, OCI_ATTR_NONBLOCKING_MODE,
                         errorHandle()) == OCI_SUCCESS &&
        (current != 0) == m_nonBlocking)
        return;
    Check(OCIEntry(api().OCIAttrSet)(Handle, HandleType, nullptr, 0, OCI_ATTR_NONBLOCKING_MODE,
                                     errorHandle()));
}

void TOCIService::RefreshNonBlocking()
{
    if (m_nonBlocking)
        ToggleNonBlocking();
}

void TOCIService::Break(bool check)
{
    const sword status = OCIEntry(api().OCIBreak)(Handle, errorHandle());
    if (check)
        Check(status);
}

void TOCIService::Reset(bool check)
{
    if (api().clientVersion < OCIVersion81)
        return;
    const sword status = OCIEntry(api().OCIReset)(Handle, errorHandle());
    if (check)
        Check(status);
}

void TOCIService::Abandon() noexcept
{
    try {
        Break(false);
        Reset(false);
    } catch (...) {
        // Abandoning is best effort; what led here goes on.
    }
}

namespace
{

// The innermost call this thread waits in; each call links to the one it is
// nested in. A plain pointer rather than a container: it has no destructor of
// its own, so sessions that static objects end after the thread's storage is
// gone (at process exit) still find it sound.
thread_local const void *innermostCall = nullptr;

} // namespace

TOCIService::InCall::InCall(const TOCIService *service) : m_service(service)
{
    for (auto *call = static_cast<const InCall *>(innermostCall); call; call = call->m_outer) {
        if (call->m_service == service)
            OCIDBError(QString::fromUtf8(msg::ServiceBusy));
    }
    m_outer = static_cast<const InCall *>(innermostCall);
    innermostCall = this;
}

TOCIService::InCall::~InCall()
{
    innermostCall = m_outer;
}

void TOCIService::DoYield()
{
    if (OnYield)
        OnYield(this);
}

void TOCIService::SendBreak() noexcept
{
    m_breakSent = true;
    // No error handle: the call being broken may be writing to the shared one.
    if (api().OCIBreak)
        api().OCIBreak(Handle, nullptr);
}

// ---------------------------------------------------------------------------
// TOCIServer

TOCIServer::TOCIServer(TOCIService *service) : m_service(service)
{
    setOwner(service);
    AllocHandle(service->Environment(), OCI_HTYPE_SERVER);
}

TOCIServer::TOCIServer(TOCIService *service, OCIServer *handle) : m_service(service)
{
    setOwner(service);
    Handle = handle;
    HandleType = OCI_HTYPE_SERVER;
}

TOCIServer::~TOCIServer()
{
    try {
        Detach();
    } catch (...) {
        // A broken connection must still be freeable.
    }
}

void TOCIServer::Attach(const QString &alias)
{
    const QByteArray a = alias.toUtf8();
    Check(OCIEntry(api().OCIServerAttach)(srvHandle(), errorHandle(),
                                          reinterpret_cast<const OraText *>(a.constData()),
                                          sb4(a.size()), OCI_DEFAULT));
    m_attached = true;
    SelectInService();
}

void TOCIServer::SelectInService()
{
    m_service->SetAttrHandle(OCI_ATTR_SERVER, Handle);
}

void TOCIServer::Detach()
{
    if (!Handle || !m_attached)
        return;
    m_attached = false;
    auto detach = OCIEntry(api().OCIServerDetach);
    Check(m_service->Poll([&] { return detach(srvHandle(), errorHandle(), OCI_DEFAULT); }));
}

QString TOCIServer::GetServerVersion()
{
    // Zeroed first: the status is not judged, so a failing call must leave
    // an empty text rather than whatever the buffer held.
    OraText buffer[kVersionBufferSize] = {};
    if (!api().OCIServerVersion)
        return QString();
    // Polled although not judged: a call left running would refuse the next.
    auto version = api().OCIServerVersion;
    m_service->Poll([&] {
        return version(Handle, errorHandle(), buffer, kVersionBufferSize, OCI_HTYPE_SERVER);
    });
    buffer[kVersionBufferSize - 1] = 0;
    return QString::fromUtf8(reinterpret_cast<const char *>(buffer));
}

// ---------------------------------------------------------------------------
// TOCISession

TOCISession::TOCISession(TOCIService *service) : m_service(service)
{
    setOwner(service);
    AllocHandle(service->Environment(), OCI_HTYPE_SESSION);
}

TOCISession::TOCISession(TOCIService *service, OCISession *handle) : m_service(service)
{
    setOwner(service);
    Handle = handle;
    HandleType = OCI_HTYPE_SESSION;
}

TOCISession::~TOCISession()
{
    try {
        End();
    } catch (...) {
        // A dropped session must still be freeable.
    }
}

namespace
{
ub4 sessionModeFlags(TOCIAuthMode mode)
{
    return mode == amSysDba ? OCI_SYSDBA : mode == amSysOper ? OCI_SYSOPER : OCI_DEFAULT;
}
} // namespace

void TOCISession::Start(const QString &user, const QString &password, TOCIAuthMode mode)
{
    ub4 credentials = OCI_CRED_EXT;
    if (!user.isEmpty() || !password.isEmpty()) {
        SetAttrStr(OCI_ATTR_USERNAME, user);
        SetAttrStr(OCI_ATTR_PASSWORD, password);
        credentials = OCI_CRED_RDBMS;
    }
    const ub4 flags = sessionModeFlags(mode);
    auto begin = OCIEntry(api().OCISessionBegin);
    Check(m_service->Poll([&] {
        return begin(m_service->svcHandle(), errorHandle(), sesHandle(), credentials, flags);
    }));
    m_started = true;
    SelectInService();
}

void TOCISession::ChangePassword(const QString &user, const QString &oldPassword, const QString &newPassword,
                                 TOCIAuthMode mode)
{
    const QByteArray u = user.toUtf8(), o = oldPassword.toUtf8(), n = newPassword.toUtf8();
    if (!m_started) {
        SetAttrStr(OCI_ATTR_USERNAME, user);
        SetAttrStr(OCI_ATTR_PASSWORD, newPassword);
        // The change begins the session the service context holds.
        SelectInService();
    }
    auto change = OCIEntry(api().OCIPasswordChange);
    Check(m_service->Poll([&] {
        return change(m_service->svcHandle(), errorHandle(), reinterpret_cast<const OraText *>(u.constData()),
                      ub4(u.size()), reinterpret_cast<const OraText *>(o.constData()), ub4(o.size()),
                      reinterpret_cast<const OraText *>(n.constData()), ub4(n.size()),
                      OCI_AUTH | sessionModeFlags(mode));
    }));
    m_started = true;
}

void TOCISession::SelectInService()
{
    m_service->SetAttrHandle(OCI_ATTR_SESSION, Handle);
}

void TOCISession::End()
{
    if (!Handle || !m_started)
        return;
    m_started = false;
    auto end = OCIEntry(api().OCISessionEnd);
    Check(m_service->Poll(
        [&] { return end(m_service->svcHandle(), errorHandle(), sesHandle(), OCI_DEFAULT); }));
}

// ---------------------------------------------------------------------------
// TOCITransaction

ub4 OCIIsolationFlags(TOCITransactionMode mode)
{
    switch (mode) {
    case tmReadWrite:
    case tmDiscrete:
        return OCI_TRANS_READWRITE;
    case tmSerializable:
        return OCI_TRANS_SERIALIZABLE;
    case tmReadOnly:
        return OCI_TRANS_READONLY;
    case tmDefault:
        break;
    }
    return 0;
}

ub4 OCICoupleFlags(TOCICoupleMode mode)
{
    switch (mode) {
    case omTightly:
        return OCI_TRANS_TIGHT;
    case omLoosely:
        return OCI_TRANS_LOOSE;
    case omDefault:
        break;
    }
    return 0;
}

TOCITransaction::TOCITransaction(TOCIService *service) : m_service(service)
{
    setOwner(service);
    AllocHandle(service->Environment(), OCI_HTYPE_TRANS);
    SelectInService();
}

TOCITransaction::TOCITransaction(TOCIService *service, OCITrans *handle) : m_service(service)
{
    setOwner(service);
    Handle = handle;
    HandleType = OCI_HTYPE_TRANS;
}

void TOCITransaction::SelectInService()
{
    if (m_service->GetAttrHandle(OCI_ATTR_TRANS) != Handle)
        m_service->SetAttrHandle(OCI_ATTR_TRANS, Handle);
}

sword TOCITransaction::call(decltype(&::OCITransCommit) fn, ub4 flags)
{
    auto entry = OCIEntry(fn);
    return m_service->Poll([&] { return entry(m_service->svcHandle(), errorHandle(), flags); });
}

void TOCITransaction::start(uword timeout, ub4 flags)
{
    auto entry = OCIEntry(api().OCITransStart);
    Check(m_service->Poll(
        [&] { return entry(m_service->svcHandle(), errorHandle(), timeout, flags); }));
}

void TOCITransaction::StartLocal(TOCITransactionMode isolation)
{
    start(0, OCIIsolationFlags(isolation));
}

void TOCITransaction::StartGlobal(TOCITransactionMode isolation, uword timeout, bool isNew,
                                  TOCICoupleMode couple)
{
    const ub4 flags = (isNew ? OCI_TRANS_NEW : OCI_TRANS_RESUME) | OCICoupleFlags(couple) |
                      OCIIsolationFlags(isolation);
    start(timeout, flags);
}

void TOCITransaction::Detach()
{
    Check(call(api().OCITransDetach, OCI_DEFAULT));
}

void TOCITransaction::Commit()
{
    Check(call(api().OCITransCommit, 0));
}

void TOCITransaction::CommitTwoPhase()
{
    Check(call(api().OCITransCommit, OCI_TRANS_TWOPHASE));
}

void TOCITransaction::Rollback()
{
    Check(call(api().OCITransRollback, 0));
}

void TOCITransaction::Prepare()
{
    const sword status = call(api().OCITransPrepare, 0);
    // A read-only branch answers with info: that is success, not a warning.
    if (status != OCI_SUCCESS_WITH_INFO)
        Check(status);
}

void TOCITransaction::Forget()
{
    Check(call(api().OCITransForget, 0));
}

void TOCITransaction::SetXID(const XID &id)
{
    XID copy = id;
    Check(OCIEntry(api().OCIAttrSet)(Handle, OCI_HTYPE_TRANS, &copy, ub4(sizeof copy), OCI_ATTR_XID,
                                     errorHandle()));
}

// ---------------------------------------------------------------------------
// TOCIXid

TOCIXid::TOCIXid()
{
    m_xid.formatID = -1;
}

void TOCIXid::changing() const
{
    if (OnChanging)
        OnChanging();
}

void TOCIXid::changed() const
{
    if (OnChanged)
        OnChanged();
}

void TOCIXid::Clear()
{
    if (GetIsNull())
        return;
    changing();
    m_xid.formatID = -1;
    m_xid.gtrid_length = 0;
    m_xid.bqual_length = 0;
    std::memset(m_xid.data, 0, sizeof m_xid.data);
    m_name.clear();
    changed();
}

QByteArray TOCIXid::GTRID() const
{
    return QByteArray(m_xid.data, qsizetype(m_xid.gtrid_length));
}

QByteArray TOCIXid::BQUAL() const
{
    return QByteArray(m_xid.data + m_xid.gtrid_length, qsizetype(m_xid.bqual_length));
}

void TOCIXid::SetGTRID(const QByteArray &value)
{
    if (value != GTRID())
        SetGTRIDBQUAL(value, BQUAL());
}

void TOCIXid::SetBQUAL(const QByteArray &value)
{
    if (value != BQUAL())
        SetGTRIDBQUAL(GTRID(), value);
}

void TOCIXid::SetGTRIDBQUAL(const QByteArray &gtrid, const QByteArray &bqual)
{
    if (gtrid.size() > MaxPart)
        OCIDBError(QString::fromUtf8(msg::XidGtridTooLong));
    if (bqual.size() > MaxPart)
        OCIDBError(QString::fromUtf8(msg::XidBqualTooLong));
    changing();
    m_xid.gtrid_length = long(gtrid.size());
    m_xid.bqual_length = long(bqual.size());
    if (!gtrid.isEmpty() && !bqual.isEmpty())
        m_xid.formatID = FormatId;
    std::memset(m_xid.data, 0, sizeof m_xid.data);
    std::memcpy(m_xid.data, gtrid.constData(), std::size_t(gtrid.size()));
    std::memcpy(m_xid.data + gtrid.size(), bqual.constData(), std::size_t(bqual.size()));
    changed();
}

void TOCIXid::SetName(const QString &value)
{
    if (value == m_name)
        return;
    if (value.size() > MaxPart)
        OCIDBError(QString::fromUtf8(msg::XidNameTooLong));
    changing();
    m_name = value;
    changed();
}

void TOCIXid::Assign(const TOCIXid &source)
{
    SetGTRIDBQUAL(source.GTRID(), source.BQUAL());
    SetName(source.Name());
}

void TOCIXid::SetToTransaction(TOCITransaction *transaction) const
{
    if (GetIsNull())
        return;
    transaction->SetXID(m_xid);
    if (!m_name.isEmpty())
        transaction->SetAttrStr(OCI_ATTR_TRANS_NAME, m_name);
}

} // namespace vn::access
