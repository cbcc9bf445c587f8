#pragma once

#include "access/odora.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace vn::access
{

// ---------------------------------------------------------------------------
// Exceptions carrying Oracle errors

// One Oracle error record.
class TOCIErrorMessage
{
public:
    TOCIErrorMessage() = default;
    TOCIErrorMessage(sb4 errorCode, const QString &message, int level);

    sb4 ErrorCode = 0; // 942 for ORA-00942
    QString Message;   // as OCI returned it
    int Level = 0;     // 1-based record number
    QString ObjName;   // the object named in parentheses on the first line

    static QString objNameOf(const QString &message);
};

// An OCI call answered OCI_ERROR (or OCI_SUCCESS_WITH_INFO, for the kept
// warning). The message is the initial text, CR LF and the first record.
class EOCINativeError : public EOCIErrorBase
{
public:
    explicit EOCINativeError(const QString &initialMessage);
    // Reads every record of the error handle.
    EOCINativeError(const QString &initialMessage, const OCIApi &api, OCIError *errhp);
    [[noreturn]] void raise() const override { throw *this; }

    void addError(const TOCIErrorMessage &record);
    const std::vector<TOCIErrorMessage> &Errors() const { return m_errors; }
    int ErrorCount() const { return int(m_errors.size()); }
    // The record at a 0-based index.
    const TOCIErrorMessage &GetErrors(int index) const { return m_errors.at(std::size_t(index)); }
    int ErrorOffset = 0;

private:
    QString m_initial;
    std::vector<TOCIErrorMessage> m_errors;
};

// An OCI status that carries no server text; the message is its OCI name.
class EOCISystemError : public EOCIErrorBase
{
public:
    explicit EOCISystemError(sword status);
    EOCISystemError(sword status, const QString &message);
    [[noreturn]] void raise() const override { throw *this; }

    static QString statusName(sword status);
    sword Status = 0;
};

// Error and warning hooks: called with the sender and the exception, which the
// hook may keep, replace or clear (reset).
using TOCIErrorEvent = std::function<void(QObject *sender, std::unique_ptr<EOCIErrorBase> &error)>;

class TOCIEnvironment;
class TOCIError;

// ---------------------------------------------------------------------------
// Handle wrappers

class TOCIHandle
{
public:
    TOCIHandle();
    virtual ~TOCIHandle();
    TOCIHandle(const TOCIHandle &) = delete;
    TOCIHandle &operator=(const TOCIHandle &) = delete;

    void *Handle = nullptr;
    ub4 HandleType = 0;
    TOCIHandle *Owner = nullptr;
    QObject *OwningComponent = nullptr;
    bool OwnHandle = false;
    // Freed with OCIDescriptorFree instead of OCIHandleFree.
    bool IsDescriptor = false;

    const OCIApi &api() const { return *m_api; }

    void AllocHandle(TOCIEnvironment *env, ub4 type);
    void SetAttrStr(ub4 attribute, const QString &text);
    void SetAttrBytes(ub4 attribute, const QByteArray &bytes);
    QString GetAttrStr(ub4 attribute);
    void SetAttrHandle(ub4 attribute, void *value);
    void *GetAttrHandle(ub4 attribute);
    ub2 GetAttrUB2(ub4 attribute);
    ub4 GetAttrUB4(ub4 attribute);
    // Reads an attribute into a value of its own OCI width, checked.
    void GetAttrRaw(ub4 attribute, void *value, ub4 *size = nullptr);

    TOCIError *GetError();
    OCIError *errorHandle();
    // Passes a status to the error handle's Check with OwningComponent as sender.
    void Check(sword status);

protected:
    // Takes the entry points and the owner chain from the owner.
    void setOwner(TOCIHandle *owner);
    void freeHandle() noexcept;

    const OCIApi *m_api;
    TOCIError *m_error = nullptr;
};

class TOCIError : public TOCIHandle
{
public:
    // Allocates an error handle in the environment.
    explicit TOCIError(TOCIEnvironment *env);
    // Wraps an existing error handle (not freed).
    TOCIError(TOCIEnvironment *env, OCIError *handle);
    ~TOCIError() override;

    void Check(QObject *sender, sword status);
    void ClearWarning();
    const EOCINativeError *Warning() const { return m_warning.get(); }

    void setErrorHook(TOCIErrorEvent hook, QObject *hookObject = nullptr);
    void setWarningHook(TOCIErrorEvent hook, QObject *hookObject = nullptr);

private:
    void passThrough(const TOCIErrorEvent &hook, QObject *sender,
                     std::unique_ptr<EOCIErrorBase> &e) const;

    TOCIErrorEvent m_errorHook;
    TOCIErrorEvent m_warningHook;
    QObject *m_hookObject = nullptr;
    std::unique_ptr<EOCINativeError> m_warning;
};

// Environment mode bits.
enum TOCIInitMode : ub4 {
    imThreaded = OCI_THREADED,
    imObject = OCI_OBJECT,
    imEvents = OCI_EVENTS,
    imShared = OCI_SHARED,
};

class TOCIEnvironment : public TOCIHandle
{
public:
    // Loads the client library when needed and creates an environment.
    TOCIEnvironment(ub4 modes, TOCIErrorEvent warningHook, TOCIErrorEvent errorHook);
    // The same over another set of entry points (tests).
    TOCIEnvironment(const OCIApi &api, ub4 modes, TOCIErrorEvent warningHook,
                    TOCIErrorEvent errorHook);
    // Wraps an existing environment and error handle; neither is freed.
    static std::unique_ptr<TOCIEnvironment> CreateUsingHandle(OCIEnv *handle,
                                                              TOCIErrorEvent warningHook,
                                                              TOCIErrorEvent errorHook,
                                                              OCIError *errorHandle);
    ~TOCIEnvironment() override;

    TOCIError *Error() const { return m_ownError.get(); }
    OCIEnv *envHandle() const { return static_cast<OCIEnv *>(Handle); }

private:
    struct Wrap {
    };
    TOCIEnvironment(Wrap, const OCIApi &api);
    void create(ub4 modes, TOCIErrorEvent warningHook, TOCIErrorEvent errorHook);

    std::unique_ptr<TOCIError> m_ownError;
};

class TOCIService : public TOCIHandle
{
public:
    explicit TOCIService(TOCIEnvironment *env);
    TOCIService(TOCIEnvironment *env, OCISvcCtx *handle);

    OCISvcCtx *svcHandle() const { return static_cast<OCISvcCtx *>(Handle); }
    TOCIEnvironment *Environment() const { return m_env; }

    bool NonBlocking() const { return m_nonBlocking; }
    void SetNonBlocking(bool value);
    void ToggleNonBlocking();
    void RefreshNonBlocking();
    void Break(bool check);
    void Reset(bool check);
    // Drops a transfer the server still holds open (pieces of a statement,
    // a LOB read stream): break and reset, whatever they answer.
    void Abandon() noexcept;
    void DoYield();
    std::function<void(TOCIService *)> OnYield;
    // Asks the server to stop the call running on this service; any thread,
    // also the one waiting in a non-blocking call.
    void SendBreak() noexcept;
    // Runs call, calling it again with the yield hook between while it
    // answers OCI_STILL_EXECUTING, and resets the service when a break was
    // sent meanwhile; the final status. Every call the server may answer
    // OCI_STILL_EXECUTING to goes through here. A call made meanwhile from
    // the yield hook (a timer, a paint) is refused before it reaches the
    // server, which would answer it ORA-03127, or, were it the same call of
    // the same statement, hand it the waiting call's answer.
    template <typename Call> sword Poll(Call call)
    {
        const InCall inCall(this);
        sword status = call();
        while (status == OCI_STILL_EXECUTING) {
            try {
                DoYield();
            } catch (...) {
                // A hook that gives up leaves no call running behind it:
                // the session would refuse every later call.
                SendBreak();
                while (call() == OCI_STILL_EXECUTING) {
                }
                m_breakSent = false;
                Reset(false);
                throw;
            }
            status = call();
        }
        if (m_breakSent.exchange(false))
            Reset(false);
        return status;
    }

private:
    TOCIEnvironment *m_env;
    bool m_nonBlocking;
    // Notes the service as waiting for a call on this thread while it
    // lives; refuses, when it already is, with the layer's message. Calls
    // from other threads are the client library's to serialise.
    class InCall
    {
    public:
        explicit InCall(const TOCIService *service);
        ~InCall();
        InCall(const InCall &) = delete;
        InCall &operator=(const InCall &) = delete;

    private:
        const TOCIService *m_service;
        // The call this one is nested in, on the same thread.
        const InCall *m_outer = nullptr;
    };

    std::atomic<bool> m_breakSent{false};
};

class TOCIServer : public TOCIHandle
{
public:
    explicit TOCIServer(TOCIService *service);
    TOCIServer(TOCIService *service, OCIServer *handle);
    ~TOCIServer() override;

    OCIServer *srvHandle() const { return static_cast<OCIServer *>(Handle); }
    bool Attached() const { return m_attached; }
    void Attach(const QString &alias);
    void Detach();
    void SelectInService();
    QString GetServerVersion();

private:
    TOCIService *m_service;
    bool m_attached = false;
};

enum TOCIAuthMode { amDefault, amSysDba, amSysOper };

class TOCISession : public TOCIHandle
{
public:
    explicit TOCISession(TOCIService *service);
    TOCISession(TOCIService *service, OCISession *handle);
    ~TOCISession() override;

    OCISession *sesHandle() const { return static_cast<OCISession *>(Handle); }
    bool Started() const { return m_started; }
    void Start(const QString &user, const QString &password, TOCIAuthMode mode);
    // Changes the user's password with the old one (OCIPasswordChange): a
    // session not yet begun begins with the new password, as after an
    // expired one; a begun one goes on.
    void ChangePassword(const QString &user, const QString &oldPassword, const QString &newPassword,
                        TOCIAuthMode mode);
    void End();
    void SelectInService();

private:
    TOCIService *m_service;
    bool m_started = false;
};

enum TOCITransactionMode { tmDefault, tmReadWrite, tmSerializable, tmReadOnly, tmDiscrete };
enum TOCICoupleMode { omDefault, omTightly, omLoosely };

ub4 OCIIsolationFlags(TOCITransactionMode mode);
ub4 OCICoupleFlags(TOCICoupleMode mode);

class TOCITransaction : public TOCIHandle
{
public:
    // Allocates a transaction handle and makes it the service's current one.
    explicit TOCITransaction(TOCIService *service);
    // Wraps an existing handle without selecting it.
    TOCITransaction(TOCIService *service, OCITrans *handle);

    OCITrans *transHandle() const { return static_cast<OCITrans *>(Handle); }
    void SelectInService();
    void StartLocal(TOCITransactionMode isolation);
    void StartGlobal(TOCITransactionMode isolation, uword timeout, bool isNew,
                     TOCICoupleMode couple);
    void Detach();
    void Commit();
    void CommitTwoPhase();
    void Rollback();
    void Prepare();
    void Forget();
    void SetXID(const XID &id);

private:
    sword call(decltype(&::OCITransCommit) fn, ub4 flags);
    void start(uword timeout, ub4 flags);
    TOCIService *m_service;
};

// A distributed transaction id in the X/Open layout.
class TOCIXid
{
public:
    TOCIXid();

    static constexpr int MaxPart = 64;
    static constexpr long FormatId = 123456;

    void Clear();
    bool GetIsNull() const { return m_xid.formatID == -1; }
    QByteArray GTRID() const;
    QByteArray BQUAL() const;
    void SetGTRID(const QByteArray &value);
    void SetBQUAL(const QByteArray &value);
    void SetGTRIDBQUAL(const QByteArray &gtrid, const QByteArray &bqual);
    QString Name() const { return m_name; }
    void SetName(const QString &value);
    void Assign(const TOCIXid &source);
    void SetToTransaction(TOCITransaction *transaction) const;
    const XID &xid() const { return m_xid; }

    std::function<void()> OnChanging;
    std::function<void()> OnChanged;

private:
    void changing() const;
    void changed() const;
    XID m_xid{};
    QString m_name;
};

} // namespace vn::access
