#pragma once

#include "access/dberror.h"
#include "access/odoraBuff.h"
#include "access/odoraFetch.h"
#include "access/odoraFormat.h"
#include "access/odoraWrapper.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vn::access
{

class TOCICustomDatabase;
class TOCITransactionManager;

// The platform's string-list refusal of a duplicate entry.
class EStringListError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
    [[noreturn]] void raise() const override { throw *this; }
};

inline constexpr const char *kStringListDuplicates = "文字列リストは重複を許しません";
inline constexpr const char *kDefaultDatabaseName = "Default";
inline constexpr const char *kLocalServerName = "<LOCAL>";

// What a dataset of the layer offers the connection it attaches to.
class TOCIDatabaseClient
{
public:
    virtual ~TOCIDatabaseClient() = default;
    // Closes the dataset's server resources (cursors) without closing it.
    virtual void DisconnectFromDatabase() = 0;
    virtual bool Disconnectable() const { return false; }
    virtual int OpenExecCount() const { return 0; }
    virtual bool ClientActive() const { return false; }
    // Re-applies the connection's cached-updates setting.
    virtual void ApplyDatabaseCachedUpdates() {}
    // The type-mapping switches of the connection's defaults changed.
    virtual void DatabaseDataFormatChanged() {}
    // The dataset's own error and warning operations; either may replace or
    // clear the exception.
    virtual void DoError(std::unique_ptr<EOCIErrorBase> &) {}
    virtual void DoWarning(std::unique_ptr<EOCIErrorBase> &) {}
    // The connection is being freed: forget it.
    virtual void DatabaseFreed(TOCICustomDatabase *) {}
};

// Environment modes of a connection.
enum TOCIDatabaseInitMode : unsigned {
    dmThreaded = 1 << 0,
    dmObject = 1 << 1,
    dmEvents = 1 << 2,
    dmShared = 1 << 3,
    dmDistributed = 1 << 4,
};
enum TOCIConnectStringUsage : unsigned { suDesignOnly = 1 << 0, suStorePassword = 1 << 1 };
enum TOCILoginField : unsigned { lfService = 1 << 0, lfMode = 1 << 1, lfProfile = 1 << 2 };

enum TOCITMConnectAction { tcNone, tcResume, tcStartTransaction, tcSmart };
enum TOCITMDisConnectAction { tdNone, tdSuspend, tdCommit, tdRollback, tdSmart };
enum TOCITransactionState { tsInactive = 0, tsActive = 1, tsSuspended = 2, tsPrepared = 3 };

inline constexpr int crSQLWait = -17;

using TOCINotifyEvent = std::function<void(QObject *sender)>;
using TOCILoginEvent = std::function<void(QObject *sender, QString &user, QString &password)>;
using TOCIDatabaseErrorEvent =
    std::function<void(QObject *sender, std::unique_ptr<EOCIErrorBase> &error)>;

// ---------------------------------------------------------------------------
// Process-wide name list

// Replaces "%T" by the calling thread's id and "%O" by the identity of the
// component's owner (removed without a component); any other "%" ends the
// expansion with the rest kept.
QString ExpandDatabaseName(const QString &name, const QObject *component);
// The empty name means "Default".
TOCICustomDatabase *FindDatabase(const QString &name, const QObject *component = nullptr);
// FindDatabase, or "内部エラー($154)".
TOCICustomDatabase *GetDatabase(const QString &name, const QObject *component = nullptr);
// The registered expanded names, sorted without regard to case.
QStringList RegisteredDatabaseNames();
// A stable number for a component, given on first use (never a pointer).
quint64 ComponentIdentity(const QObject *component);
// The id of the calling thread as "%T" gives it.
quint64 CurrentThreadIdentity();

// ---------------------------------------------------------------------------
// Net service names

// The names of the entries of a names-file text, in file order.
QStringList OCIParseServiceNames(const QString &text);
// "<LOCAL>" first on a personal home, then the entries of the names file;
// nothing more when the file cannot be read.
void OCIReadServiceNames(const QString &fileName, bool personal, QStringList &list);
// The same for the loaded client's home and names file.
void GetOCIServiceNames(QStringList &list);

// ---------------------------------------------------------------------------
// Transaction manager

class TOCITransactionManager : public QObject
{
public:
    explicit TOCITransactionManager(QObject *owner = nullptr);
    ~TOCITransactionManager() override;

    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString &value);
    TOCITransactionMode TransIsolation() const { return m_isolation; }
    void SetTransIsolation(TOCITransactionMode value);
    const TOCIXid &XID() const { return m_xid; }
    void SetXID(const TOCIXid &value);
    int InactiveTimeOut = 2147483647;
    int ResumeTimeOut = 10;
    TOCICoupleMode CoupleMode = omDefault;
    TOCITMConnectAction ConnectAction() const { return m_connectAction; }
    void SetConnectAction(TOCITMConnectAction value);
    TOCITMDisConnectAction DisConnectAction() const { return m_disconnectAction; }
    void SetDisConnectAction(TOCITMDisConnectAction value);
    QString RollbackSegment() const { return m_rollbackSegment; }
    void SetRollbackSegment(const QString &value);

    TOCINotifyEvent BeforeSuspendTransaction, AfterSuspendTransaction;
    TOCINotifyEvent BeforeResumeTransaction, AfterResumeTransaction;
    TOCINotifyEvent BeforePrepareTransaction, AfterPrepareTransaction;
    TOCINotifyEvent BeforeStartTransaction, AfterStartTransaction;
    TOCINotifyEvent BeforeCommit, AfterCommit;
    TOCINotifyEvent BeforeRollback, AfterRollback;
    TOCINotifyEvent BeforeForget, AfterForget;
    TOCINotifyEvent OnStateChanged;

    TOCITransactionState State() const { return m_state; }
    bool Active() const { return m_state == tsActive; }
    QStringList Savepoints() const { return m_savepoints; }
    TOCICustomDatabase *Database() const { return m_database; }
    bool HasTransaction() const { return m_trans != nullptr; }
    // While set, the manager's name may be changed with a handle (reading
    // from a stored form).
    bool Loading = false;

    virtual void AttachToConnection(OCITrans *handle = nullptr);
    virtual void DetachFromConnection();
    virtual void ConnectTM();
    virtual void ConnectTMWith(OCITrans *handle);
    virtual void DisconnectTM();
    virtual void StartTransaction();
    virtual void SuspendTransaction();
    virtual void ResumeTransaction();
    virtual void Commit();
    virtual void CommitAll();
    virtual void Rollback();
    virtual void RollbackAll();
    virtual void CommitTwoPhase();
    virtual void PrepareTransaction();
    virtual void ForgetTransaction();

private:
    friend class TOCICustomDatabase;
    friend class TOCIDatabase;

    std::unique_lock<std::recursive_mutex> lockConnection();
    void setState(TOCITransactionState state);
    void fire(const TOCINotifyEvent &event);
    void adjustActionsWithoutXid();
    void checkNoHandle();
    // Commit or rollback with the lost-session codes judged.
    void finish(bool commit, bool twoPhase);
    void globalStart(bool isNew, int timeout);

    TOCICustomDatabase *m_database = nullptr;
    bool m_internal = false;
    bool m_destroying = false;
    QString m_databaseName;
    TOCITransactionMode m_isolation = tmReadWrite;
    TOCIXid m_xid;
    TOCITMConnectAction m_connectAction = tcSmart;
    TOCITMDisConnectAction m_disconnectAction = tdSmart;
    QString m_rollbackSegment;
    std::unique_ptr<TOCITransaction> m_trans;
    TOCITransactionState m_state = tsInactive;
    QStringList m_savepoints;
};

// ---------------------------------------------------------------------------
// Connection

class TOCICustomDatabase : public QObject, public TOCISettingsOwner
{
public:
    explicit TOCICustomDatabase(QObject *owner = nullptr);
    ~TOCICustomDatabase() override;

    // The platform's connection switch.
    bool Connected() const;
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    void CheckConnected() const;
    void ExecSQL(const QString &sql);
    QString GetServerVersion();
    qint64 GetServerVersionNo();
    // The server's NLS_CHARACTERSET, read once a connection and kept while it
    // lasts; empty when it cannot be read.
    QString ServerCharacterSet();
    // The session's NLS_TIMESTAMP_FORMAT and NLS_TIMESTAMP_TZ_FORMAT as they
    // are now (read each time: the session may alter them); empty texts
    // when they cannot be read.
    struct TimeStampFormats {
        QString timeStamp;
        QString zoned;
    };
    TimeStampFormats SessionTimeStampFormats();
    bool GetInTransaction() const;
    void StartTransaction();
    void Commit();
    void Rollback();
    bool IsSilent() const;

    // Busy nesting of server work.
    void BeginBusy() { ++m_busy; }
    void EndBusy();
    int BusyCount() const { return m_busy.load(); }
    void ResetWait();

    virtual bool GetExternalHandles() { return false; }
    virtual void ReleaseExternalHandles() {}
    virtual void CloseDisconnectable(TOCIDatabaseClient *requester);
    virtual void AttachClient(TOCIDatabaseClient *client);
    virtual void DetachClient(TOCIDatabaseClient *client);
    virtual void DoError(QObject *sender, std::unique_ptr<EOCIErrorBase> &error);
    virtual void DoWarning(QObject *sender, std::unique_ptr<EOCIErrorBase> &error);

    // Reading from a stored form.
    void BeginLoading() { m_loading = true; }
    void SetStreamedConnected(bool value) { m_streamedConnected = value; }
    void Loaded();

    // The name datasets and managers use (as set; see RegisteredName).
    QString DatabaseName() const;
    int ConnectCount() const { return m_connectCount; }
    int ClientCount() const;
    QString RegisteredName() const;
    TOCITransactionManager *InternalTransactionManager() const { return m_internalTM.get(); }
    TOCITransactionManager *CurrentTransactionManager() const;
    TOCIUpdatesJournal *UpdatesJournal() const { return m_journal.get(); }

    TOCIEnvironment *Environment() const { return m_env.get(); }
    TOCIService *Service() const { return m_svc.get(); }
    TOCIServer *Server() const { return m_srv.get(); }
    TOCISession *Session() const { return m_ses.get(); }

    // The connection's lock (transaction operations and name changes).
    std::recursive_mutex &Lock() { return m_lock; }

    // TOCISettingsOwner: a connection follows nobody and tells its datasets.
    void DataFormatChanged() override;

protected:
    friend class TOCITransactionManager;

    virtual void DoConnect();
    virtual void DoDisconnect();
    void releaseHandles();
    // False when the logon was given up while loading (no prompt handler).
    bool logon();
    [[noreturn]] void refuse(const char *text) const;
    void checkChangeable() const;
    void renameTo(const QString &name);

    mutable std::recursive_mutex m_lock;
    // Guards m_svc for BreakExecution, which may come from any thread while
    // another holds m_lock through a long call.
    mutable std::mutex m_breakLock;
    std::unique_ptr<TOCIEnvironment> m_env;
    std::unique_ptr<TOCIService> m_svc;
    std::unique_ptr<TOCIServer> m_srv;
    std::unique_ptr<TOCISession> m_ses;
    int m_connectCount = 0;
    QString m_databaseName;
    QString m_registeredName;
    qint64 m_serverVersionNo = -1;
    std::optional<QString> m_serverCharacterSet;
    std::unique_ptr<TOCITransactionManager> m_internalTM;
    QPointer<TOCITransactionManager> m_externalTM;
    QMetaObject::Connection m_externalTMGone;
    std::unique_ptr<TOCIUpdatesJournal> m_journal;
    std::atomic<int> m_busy{0};
    std::vector<TOCIDatabaseClient *> m_clients;
    bool m_loading = false;
    bool m_inLoaded = false;
    bool m_streamedConnected = false;
    // Managers holding a transaction handle on this connection's service.
    std::vector<TOCITransactionManager *> m_attachedTMs;
    bool m_destroying = false;

    QString m_userName;
    QString m_password;
    QString m_newPassword;
    QString m_serverName;
    TOCIAuthMode m_authentMode = amDefault;
    unsigned m_initModes = 0;
    bool m_nonBlockingMode = false;
    bool m_keepConnection = true;
    bool m_cachedUpdates = false;
    bool m_transactionManagersSerialize = false;
    std::unique_ptr<TOCIFetchParams> m_fetchParams;
    std::unique_ptr<TOCIDataFormat> m_dataFormat;

public:
    unsigned ConnectStringUsages = suStorePassword;
    bool LoginPrompt = true;
    int LoginRetries = 3;
    unsigned LoginFields = lfService | lfMode | lfProfile;
    bool SilentMode = false;
    int WaitCursor = crSQLWait;
    bool ShowWaitForm = true;
    int MaxCursors = -1;

    TOCILoginEvent OnLogin;
    TOCINotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
    // Asked after an expired password; it changes the password (for example
    // with OCIPasswordChange) and may update UserName and Password.
    std::function<void(TOCICustomDatabase *sender)> OnChangePassword;
    TOCINotifyEvent OnYield;
    TOCINotifyEvent BeforeTMConnect, AfterTMConnect;
    TOCIDatabaseErrorEvent OnError, OnWarning;
};

class TOCIDatabase : public TOCICustomDatabase
{
public:
    explicit TOCIDatabase(QObject *owner = nullptr) : TOCICustomDatabase(owner) {}

    void SetDatabaseName(const QString &value);
    QString UserName() const { return m_userName; }
    void SetUserName(const QString &value);
    QString Password() const { return m_password; }
    void SetPassword(const QString &value);
    // The password the next logon changes Password to on its way in
    // (OCIPasswordChange), as after ORA-28001; Password takes it once the
    // logon succeeded. The next logon alone uses it.
    void SetNewPassword(const QString &value);
    // Changes the password of the session that is open, with the old one.
    void ChangePassword(const QString &oldPassword, const QString &newPassword);
    QString ServerName() const { return m_serverName; }
    void SetServerName(const QString &value);
    TOCIAuthMode AuthentMode() const { return m_authentMode; }
    void SetAuthentMode(TOCIAuthMode value);
    unsigned InitModes() const { return m_initModes; }
    void SetInitModes(unsigned value);
    QString GetConnectString() const;
    void SetConnectString(const QString &value);
    bool NonBlockingMode() const { return m_nonBlockingMode; }
    void SetNonBlockingMode(bool value);
    // Stops the statement running on the connection: it fails with
    // ORA-01013 and the session stays usable. Any thread, also an OnYield
    // handler; nothing happens when no call runs.
    void BreakExecution();
    bool KeepConnection() const { return m_keepConnection; }
    void SetKeepConnection(bool value);
    bool CachedUpdates() const { return m_cachedUpdates; }
    void SetCachedUpdates(bool value);
    TOCITransactionMode TransIsolation() const;
    void SetTransIsolation(TOCITransactionMode value);
    // Whether TransIsolation belongs in a stored form.
    bool TransIsolationStored() const { return !m_externalTM; }
    // The attached manager; none while the internal one works.
    TOCITransactionManager *TransactionManager() const { return m_externalTM.data(); }
    void SetTransactionManager(TOCITransactionManager *manager);
    bool TransactionManagersSerialize() const { return m_transactionManagersSerialize; }
    void SetTransactionManagersSerialize(bool v) { m_transactionManagersSerialize = v; }
    TOCIFetchParams *DefaultFetchParams() const { return m_fetchParams.get(); }
    void SetDefaultFetchParams(const TOCIFetchParams &value) { m_fetchParams->Assign(value); }
    TOCIDataFormat *DefaultDataFormat() const { return m_dataFormat.get(); }
    void SetDefaultDataFormat(const TOCIDataFormat &value) { m_dataFormat->Assign(value); }
    // Whether DatabaseName belongs in a stored form.
    bool DatabaseNameStored() const;

    // The current manager's events.
    TOCINotifyEvent &BeforeStartTransaction();
    TOCINotifyEvent &AfterStartTransaction();
    TOCINotifyEvent &BeforeCommit();
    TOCINotifyEvent &AfterCommit();
    TOCINotifyEvent &BeforeRollback();
    TOCINotifyEvent &AfterRollback();

    void GetServiceNames(QStringList &list) const { GetOCIServiceNames(list); }
};

// The connection the program's forms and code create.
class TvnOraDatabase : public TOCIDatabase
{
public:
    explicit TvnOraDatabase(QObject *owner = nullptr) : TOCIDatabase(owner) {}
};

} // namespace vn::access
