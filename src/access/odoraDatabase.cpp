#include "access/odoraDatabase.h"

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraQuery.h"
#include "access/odoraStatement.h"
#include "access/odoramsg.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <thread>
#include <unordered_map>

#ifdef Q_OS_WIN
extern "C" __declspec(dllimport) unsigned long __stdcall GetCurrentThreadId();
#else
#include <unistd.h>
#endif

namespace vn::access
{

namespace
{

constexpr ub4 kAttrInternalName = 25;
constexpr qint64 kVersionWithoutRelease = 800000000;

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// ---------------------------------------------------------------------------
// The process-wide name list: sorted, case-insensitive, no duplicates. It is
// reached from the load test's worker threads, so one lock guards it.

struct NameEntry {
    QString name;
    TOCICustomDatabase *database = nullptr;
};

std::mutex &nameListLock()
{
    static std::mutex lock;
    return lock;
}

QMap<QString, NameEntry> &nameList()
{
    static QMap<QString, NameEntry> list;
    return list;
}

QString nameKey(const QString &name)
{
    return name.toCaseFolded();
}

std::thread::id &mainThreadId()
{
    static std::thread::id id = std::this_thread::get_id();
    return id;
}
// Taken while the process starts, on the main thread.
const bool g_mainThreadNoted = (mainThreadId(), true);

bool onMainThread()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == mainThreadId();
}

bool isLostSession(const EOCINativeError &e)
{
    if (e.ErrorCount() == 0)
        return false;
    switch (e.GetErrors(0).ErrorCode) {
    case 1012: // not logged on
    case 1042:
    case 3113: // end-of-file on communication channel
    case 3114: // not connected
        return true;
    default:
        return false;
    }
}

int firstCode(const EOCINativeError &e)
{
    return e.ErrorCount() > 0 ? e.GetErrors(0).ErrorCode : 0;
}

bool isPlainNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'#' || c == u'$' || c == u'_' || c == u'.' || c == u'-';
}

// A rollback segment name as SQL: a plain name as it is, anything else as a
// quoted identifier, so that the setting can never add to the statement.
QString segmentSql(const QString &segment)
{
    bool plain = !segment.isEmpty() && segment.at(0).isLetter();
    for (QChar c : segment)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#') || c.unicode() > 127)
            plain = false;
    if (plain)
        return segment;
    QString quoted = segment;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

const char *kDiscreteBlock =
    "begin    dbms_transaction.begin_discrete_transaction; exception when "
    "dbms_transaction.DISCRETE_TRANSACTION_FAILED then    dbms_transaction.read_write; end;";

bool sameXid(const TOCIXid &a, const TOCIXid &b)
{
    if (a.GetIsNull() || b.GetIsNull())
        return a.GetIsNull() == b.GetIsNull();
    return a.GTRID() == b.GTRID() && a.BQUAL() == b.BQUAL() && a.Name() == b.Name();
}

QString normalName(const QString &name)
{
    return name.isEmpty() ? text(kDefaultDatabaseName) : name;
}

} // namespace

// ---------------------------------------------------------------------------
// Names

quint64 CurrentThreadIdentity()
{
#ifdef Q_OS_WIN
    return GetCurrentThreadId();
#else
    return quint64(::gettid());
#endif
}

quint64 ComponentIdentity(const QObject *component)
{
    static std::mutex lock;
    static std::unordered_map<const QObject *, quint64> ids;
    static quint64 next = 0;
    if (!component)
        return 0;
    std::lock_guard guard(lock);
    auto it = ids.find(component);
    if (it != ids.end())
        return it->second;
    const quint64 id = ++next;
    ids.emplace(component, id);
    // Forgotten when the component goes, so that another object at the same
    // address gets a number of its own.
    QObject::connect(
        component, &QObject::destroyed, component,
        [component] {
            std::lock_guard g(lock);
            ids.erase(component);
        },
        Qt::DirectConnection);
    return id;
}

QString ExpandDatabaseName(const QString &name, const QObject *component)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        const QChar k = i + 1 < name.size() ? name.at(i + 1).toUpper() : QChar();
        if (k == u'T') {
            out += QString::number(CurrentThreadIdentity());
        } else if (k == u'O') {
            if (component)
                out += QString::number(ComponentIdentity(component->parent()));
        } else {
            out += name.mid(i);
            break;
        }
        ++i;
    }
    return out;
}

TOCICustomDatabase *FindDatabase(const QString &name, const QObject *component)
{
    const QString expanded = ExpandDatabaseName(normalName(name), component);
    std::lock_guard lock(nameListLock());
    auto it = nameList().constFind(nameKey(expanded));
    return it == nameList().constEnd() ? nullptr : it->database;
}

TOCICustomDatabase *GetDatabase(const QString &name, const QObject *component)
{
    if (TOCICustomDatabase *db = FindDatabase(name, component))
        return db;
    OCIDBError(text(msg::DBNoConnection), component);
}

QStringList RegisteredDatabaseNames()
{
    std::lock_guard lock(nameListLock());
    QStringList names;
    for (const NameEntry &e : nameList())
        names << e.name;
    return names;
}

// ---------------------------------------------------------------------------
// Net service names

QStringList OCIParseServiceNames(const QString &source)
{
    // An entry is one or more names (separated by commas) at the outer level,
    // "=" and a parenthesised description. A name with a bare value
    // (IFILE = path, a parameter line) or a stray word is not an entry.
    enum class Expect { Name, EqualsOrComma, Description };
    QStringList names;
    QStringList pending;
    Expect expect = Expect::Name;
    const qsizetype n = source.size();
    qsizetype i = 0;
    auto skipComment = [&] {
        while (i < n && source.at(i) != u'\n')
            ++i;
    };
    auto skipQuoted = [&] {
        ++i;
        while (i < n && source.at(i) != u'\'')
            ++i;
        if (i < n)
            ++i;
    };
    auto reset = [&] {
        pending.clear();
        expect = Expect::Name;
    };
    while (i < n) {
        const QChar c = source.at(i);
        if (c == u'#') {
            skipComment();
            continue;
        }
        if (c == u'\'') {
            reset();
            skipQuoted();
            continue;
        }
        if (c == u')')
            OCIDBError(text(msg::TNSUnbalancedParen));
        if (c == u'(') {
            if (expect == Expect::Description)
                names += pending;
            reset();
            int depth = 0;
            while (i < n) {
                const QChar d = source.at(i);
                if (d == u'#') {
                    skipComment();
                    continue;
                }
                if (d == u'\'') {
                    skipQuoted();
                    continue;
                }
                ++i;
                if (d == u'(') {
                    ++depth;
                } else if (d == u')') {
                    if (--depth == 0)
                        break;
                }
            }
            continue;
        }
        if (c.isLetterOrNumber()) {
            const qsizetype start = i;
            while (i < n && isPlainNameChar(source.at(i)))
                ++i;
            const QString name = source.mid(start, i - start);
            if (expect == Expect::Description) {
                // A bare value: the rest of its line is not an entry.
                reset();
                skipComment();
            } else if (expect == Expect::EqualsOrComma) {
                pending = {name};
            } else {
                pending += name;
                expect = Expect::EqualsOrComma;
            }
            continue;
        }
        ++i;
        if (c.isSpace())
            continue;
        if (c == u',' && expect == Expect::EqualsOrComma)
            expect = Expect::Name;
        else if (c == u'=' && expect == Expect::EqualsOrComma)
            expect = Expect::Description;
        else
            reset();
    }
    return names;
}

void GetOCIServiceNames(QStringList &list)
{
    InitOCI();
    OCIReadServiceNames(OCITNSNames(), OCIPersonal(), list);
}

void OCIReadServiceNames(const QString &fileName, bool personal, QStringList &list)
{
    list.clear();
    if (personal)
        list << text(kLocalServerName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    list += OCIParseServiceNames(QString::fromUtf8(file.readAll()));
}

// ---------------------------------------------------------------------------
// TOCITransactionManager

TOCITransactionManager::TOCITransactionManager(QObject *owner) : QObject(owner) {}

TOCITransactionManager::~TOCITransactionManager()
{
    m_destroying = true;
    TOCICustomDatabase *db = m_database;
    if (db && !m_internal) {
        std::lock_guard lock(db->m_lock);
        try {
            if (m_trans)
                DisconnectTM();
        } catch (const std::exception &e) {
            OCIHandleException(e);
        }
        std::erase(db->m_attachedTMs, this);
        if (db->m_externalTM == this) {
            // Its removal switches the connection back to its own manager.
            db->m_externalTM = nullptr;
            if (db->Connected() && !db->m_destroying) {
                try {
                    db->m_internalTM->ConnectTM();
                } catch (const std::exception &e) {
                    OCIHandleException(e);
                }
            }
        }
    }
    m_trans.reset();
}

std::unique_lock<std::recursive_mutex> TOCITransactionManager::lockConnection()
{
    return std::unique_lock<std::recursive_mutex>(m_database->m_lock);
}

void TOCITransactionManager::setState(TOCITransactionState state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (state != tsActive)
        m_savepoints.clear();
    fire(OnStateChanged);
}

void TOCITransactionManager::fire(const TOCINotifyEvent &event)
{
    if (event)
        event(this);
}

void TOCITransactionManager::checkNoHandle()
{
    if (m_trans && !Loading)
        OCIDBError(text(msg::TMChangeWithHandle), this);
}

void TOCITransactionManager::adjustActionsWithoutXid()
{
    if (m_connectAction == tcResume)
        m_connectAction = tcStartTransaction;
    if (m_disconnectAction == tdSuspend)
        m_disconnectAction = tdCommit;
}

void TOCITransactionManager::SetDatabaseName(const QString &value)
{
    if (value == m_databaseName)
        return;
    checkNoHandle();
    m_databaseName = value;
    if (!m_internal)
        m_database = nullptr;
}

void TOCITransactionManager::SetTransIsolation(TOCITransactionMode value)
{
    m_isolation = value;
    if (value != tmReadWrite)
        m_rollbackSegment.clear();
    if (value == tmDiscrete) {
        m_xid.Clear();
        adjustActionsWithoutXid();
    }
}

void TOCITransactionManager::SetRollbackSegment(const QString &value)
{
    m_rollbackSegment = value;
    if (value.isEmpty())
        return;
    m_isolation = tmReadWrite;
    m_xid.Clear();
    adjustActionsWithoutXid();
}

void TOCITransactionManager::SetXID(const TOCIXid &value)
{
    if (sameXid(value, m_xid))
        return;
    checkNoHandle();
    m_xid.Assign(value);
    if (m_xid.GetIsNull()) {
        adjustActionsWithoutXid();
        return;
    }
    m_rollbackSegment.clear();
    if (m_isolation == tmDiscrete)
        m_isolation = tmReadWrite;
    if (m_trans)
        m_xid.SetToTransaction(m_trans.get());
}

void TOCITransactionManager::SetConnectAction(TOCITMConnectAction value)
{
    m_connectAction = value;
}

void TOCITransactionManager::SetDisConnectAction(TOCITMDisConnectAction value)
{
    m_disconnectAction = value;
}

void TOCITransactionManager::AttachToConnection(OCITrans *handle)
{
    TOCICustomDatabase *db = m_database ? m_database : GetDatabase(m_databaseName, this);
    if (!db->m_svc)
        OCIDBError(text(msg::DBNotConnected), this);
    if (m_trans)
        return;
    std::lock_guard lock(db->m_lock);
    m_database = db;
    if (handle)
        m_trans = std::make_unique<TOCITransaction>(db->m_svc.get(), handle);
    else
        m_trans = std::make_unique<TOCITransaction>(db->m_svc.get());
    m_trans->OwningComponent = this;
    if (!m_xid.GetIsNull())
        m_xid.SetToTransaction(m_trans.get());
    if (std::find(db->m_attachedTMs.begin(), db->m_attachedTMs.end(), this) ==
        db->m_attachedTMs.end())
        db->m_attachedTMs.push_back(this);
}

void TOCITransactionManager::DetachFromConnection()
{
    m_trans.reset();
    // Without a handle there is no transaction of this manager any more.
    m_savepoints.clear();
    if (m_state == tsActive || m_state == tsPrepared)
        setState(tsInactive);
    if (!m_internal && m_database) {
        std::erase(m_database->m_attachedTMs, this);
        m_database = nullptr;
    }
}

void TOCITransactionManager::ConnectTM()
{
    ConnectTMWith(nullptr);
}

void TOCITransactionManager::ConnectTMWith(OCITrans *handle)
{
    AttachToConnection(handle);
    if (!m_trans || m_database->m_destroying || m_state == tsActive)
        return;
    switch (m_connectAction) {
    case tcNone:
        m_trans->SelectInService();
        break;
    case tcResume:
        ResumeTransaction();
        break;
    case tcStartTransaction:
        StartTransaction();
        break;
    case tcSmart:
        if (!m_xid.GetIsNull()) {
            if (m_state == tsSuspended) {
                ResumeTransaction();
            } else if (m_state == tsInactive) {
                try {
                    StartTransaction();
                } catch (const EOCINativeError &e) {
                    if (firstCode(e) != 24757)
                        throw;
                    ResumeTransaction();
                }
            }
        } else if (m_state == tsInactive) {
            StartTransaction();
        }
        break;
    }
}

void TOCITransactionManager::DisconnectTM()
{
    std::exception_ptr failure;
    if (m_trans && m_state == tsActive) {
        try {
            switch (m_disconnectAction) {
            case tdNone:
                break;
            case tdSuspend:
                SuspendTransaction();
                break;
            case tdCommit:
                CommitAll();
                break;
            case tdRollback:
                RollbackAll();
                break;
            case tdSmart:
                if (!m_xid.GetIsNull())
                    SuspendTransaction();
                else
                    CommitAll();
                break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The handle goes also when the action failed: the connection is being
    // released and must not keep a handle of a freed service.
    DetachFromConnection();
    if (failure)
        std::rethrow_exception(failure);
}

void TOCITransactionManager::globalStart(bool isNew, int timeout)
{
    m_trans->SelectInService();
    m_trans->StartGlobal(m_isolation, uword(timeout), isNew, CoupleMode);
}

void TOCITransactionManager::StartTransaction()
{
    AttachToConnection();
    auto lock = lockConnection();
    fire(BeforeStartTransaction);
    if (m_state == tsActive) {
        const QString name = QStringLiteral("VN_%1").arg(m_savepoints.size());
        m_database->ExecSQL(QStringLiteral("SAVEPOINT ") + name);
        m_savepoints << name;
    } else {
        m_trans->SelectInService();
        if (!m_xid.GetIsNull())
            globalStart(true, InactiveTimeOut);
        else if (!m_rollbackSegment.isEmpty())
            m_database->ExecSQL(QStringLiteral("set transaction use rollback segment ") +
                                segmentSql(m_rollbackSegment));
        else if (m_isolation == tmDiscrete)
            m_database->ExecSQL(text(kDiscreteBlock));
        else
            m_trans->StartLocal(m_isolation);
        setState(tsActive);
    }
    fire(AfterStartTransaction);
}

void TOCITransactionManager::finish(bool commit, bool twoPhase)
{
    m_trans->SelectInService();
    try {
        if (!commit)
            m_trans->Rollback();
        else if (twoPhase)
            m_trans->CommitTwoPhase();
        else
            m_trans->Commit();
    } catch (const EOCINativeError &e) {
        if (!isLostSession(e))
            throw;
        // The server has dropped the transaction with the session: that is
        // what a rollback asks, but a commit did not happen and says so.
        setState(tsInactive);
        if (commit)
            throw;
        return;
    }
    setState(tsInactive);
}

void TOCITransactionManager::Commit()
{
    AttachToConnection();
    auto lock = lockConnection();
    fire(BeforeCommit);
    if (!m_savepoints.isEmpty())
        m_savepoints.removeLast();
    else
        finish(true, false);
    fire(AfterCommit);
}

void TOCITransactionManager::CommitAll()
{
    AttachToConnection();
    auto lock = lockConnection();
    fire(BeforeCommit);
    m_savepoints.clear();
    finish(true, false);
    fire(AfterCommit);
}

void TOCITransactionManager::CommitTwoPhase()
{
    AttachToConnection();
    auto lock = lockConnection();
    fire(BeforeCommit);
    m_savepoints.clear();
    finish(true, true);
    fire(AfterCommit);
}

void TOCITransactionManager::Rollback()
{
    AttachToConnection();
    auto lock = lockConnection();
    if (!m_destroying)
        fire(BeforeRollback);
    if (!m_savepoints.isEmpty()) {
        m_database->ExecSQL(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoints.last());
        m_savepoints.removeLast();
    } else {
        finish(false, false);
    }
    if (!m_destroying)
        fire(AfterRollback);
}

void TOCITransactionManager::RollbackAll()
{
    AttachToConnection();
    auto lock = lockConnection();
    if (!m_destroying)
        fire(BeforeRollback);
    m_savepoints.clear();
    finish(false, false);
    if (!m_destroying)
        fire(AfterRollback);
}

void TOCITransactionManager::SuspendTransaction()
{
    AttachToConnection();
    auto lock = lockConnection();
    fire(BeforeSuspendTransaction);
    m_savepoints.clear();
    m_trans->SelectInService();
    try {
        m_trans->Detach();
    } catch (const EOCISystemError &e) {
        if (e.Status == OCI_INVALID_HANDLE && OCIClientVersion() < OCIVersion81)
            OCIDBError(text(msg::TMSuspendInvalid), this);
        throw;
    }
    setState(tsSuspended);
    fire(AfterSuspendTransaction);
}

void TOCITransactionManager::ResumeTransaction()
{
    AttachToConnection();
    auto lock = lockConnection();
    fire(BeforeResumeTransaction);
    m_savepoints.clear();
    globalStart(false, ResumeTimeOut);
    setState(tsActive);
    fire(AfterResumeTransaction);
}

void TOCITransactionManager::PrepareTransaction()
{
    AttachToConnection();
    auto lock = lockConnection();
    fire(BeforePrepareTransaction);
    m_trans->SelectInService();
    m_trans->Prepare();
    setState(tsPrepared);
    fire(AfterPrepareTransaction);
}

void TOCITransactionManager::ForgetTransaction()
{
    AttachToConnection();
    auto lock = lockConnection();
    fire(BeforeForget);
    m_savepoints.clear();
    m_trans->SelectInService();
    m_trans->Forget();
    setState(tsInactive);
    fire(AfterForget);
}

// ---------------------------------------------------------------------------
// TOCICustomDatabase

TOCICustomDatabase::TOCICustomDatabase(QObject *owner)
    : QObject(owner), m_internalTM(std::make_unique<TOCITransactionManager>()),
      m_journal(std::make_unique<TOCIUpdatesJournal>()),
      m_fetchParams(std::make_unique<TOCIFetchParams>(this)),
      m_dataFormat(std::make_unique<TOCIDataFormat>(this))
{
    m_internalTM->m_database = this;
    m_internalTM->m_internal = true;
    m_internalTM->m_connectAction = tcNone;
    m_internalTM->m_disconnectAction = tdCommit;
    // "Default" goes to the first connection only; the check and the entry
    // are one step, so two threads cannot both take it.
    const QString name = text(kDefaultDatabaseName);
    const QString expanded = ExpandDatabaseName(name, this);
    std::lock_guard lock(nameListLock());
    const QString key = nameKey(expanded);
    if (!nameList().contains(key)) {
        nameList().insert(key, {expanded, this});
        m_databaseName = name;
        m_registeredName = expanded;
        m_internalTM->m_databaseName = name;
    }
}

TOCICustomDatabase::~TOCICustomDatabase()
{
    {
        std::lock_guard lock(m_lock);
        m_destroying = true;
        try {
            SetConnected(false);
        } catch (const std::exception &e) {
            OCIHandleException(e);
        }
        if (!m_registeredName.isEmpty()) {
            std::lock_guard listLock(nameListLock());
            auto it = nameList().find(nameKey(m_registeredName));
            if (it != nameList().end() && it->database == this)
                nameList().erase(it);
        }
        for (TOCITransactionManager *tm : std::vector(m_attachedTMs)) {
            if (tm && tm != m_internalTM.get())
                tm->DetachFromConnection();
        }
        for (TOCIDatabaseClient *c : std::vector(m_clients))
            c->DatabaseFreed(this);
        m_clients.clear();
        if (m_externalTM)
            m_externalTM->m_database = nullptr;
        m_externalTM = nullptr;
        m_fetchParams.reset();
        m_dataFormat.reset();
        m_internalTM.reset();
        m_journal.reset();
    }
}

bool TOCICustomDatabase::Connected() const
{
    return m_connectCount > 0;
}

void TOCICustomDatabase::SetConnected(bool value)
{
    if (m_loading && !m_inLoaded) {
        // Applied by Loaded, once every stored property is read.
        m_streamedConnected = value;
        return;
    }
    BeginBusy();
    struct BusyEnd {
        TOCICustomDatabase *db;
        ~BusyEnd() { db->EndBusy(); }
    } busyEnd{this};
    std::lock_guard lock(m_lock);
    if (value == Connected())
        return;
    if (value) {
        if (BeforeConnect)
            BeforeConnect(this);
        DoConnect();
        if (Connected() && AfterConnect)
            AfterConnect(this);
    } else {
        if (BeforeDisconnect)
            BeforeDisconnect(this);
        DoDisconnect();
        if (AfterDisconnect)
            AfterDisconnect(this);
    }
}

void TOCICustomDatabase::Loaded()
{
    if (ConnectStringUsages & suDesignOnly) {
        m_serverName.clear();
        m_userName.clear();
        m_password.clear();
    }
    m_inLoaded = true;
    struct End {
        TOCICustomDatabase *db;
        ~End()
        {
            db->m_inLoaded = false;
            db->m_loading = false;
        }
    } end{this};
    if (m_streamedConnected)
        SetConnected(true);
}

void TOCICustomDatabase::EndBusy()
{
    int v = m_busy.load();
    while (v > 0 && !m_busy.compare_exchange_weak(v, v - 1)) {
    }
}

void TOCICustomDatabase::ResetWait()
{
    m_busy.store(0);
}

void TOCICustomDatabase::refuse(const char *message) const
{
    OCIDBError(text(message), this);
}

void TOCICustomDatabase::CheckConnected() const
{
    if (!Connected())
        refuse(msg::DBNotConnected);
}

void TOCICustomDatabase::checkChangeable() const
{
    if (Connected())
        refuse(msg::DBChangeWhileConnected);
}

bool TOCICustomDatabase::IsSilent() const
{
    return SilentMode || !onMainThread();
}

TOCITransactionManager *TOCICustomDatabase::CurrentTransactionManager() const
{
    return m_externalTM ? m_externalTM.data() : m_internalTM.get();
}

int TOCICustomDatabase::ClientCount() const
{
    std::lock_guard lock(m_lock);
    return int(m_clients.size());
}

QString TOCICustomDatabase::RegisteredName() const
{
    std::lock_guard lock(m_lock);
    return m_registeredName;
}

void TOCICustomDatabase::DoConnect()
{
    try {
        ub4 modes = 0;
        if (m_initModes & dmThreaded)
            modes |= imThreaded;
        if (m_initModes & dmObject)
            modes |= imObject;
        if (m_initModes & dmEvents)
            modes |= imEvents;
        if (m_initModes & dmShared)
            modes |= imShared;
        m_env = std::make_unique<TOCIEnvironment>(
            modes,
            [this](QObject *sender, std::unique_ptr<EOCIErrorBase> &e) { DoWarning(sender, e); },
            [this](QObject *sender, std::unique_ptr<EOCIErrorBase> &e) { DoError(sender, e); });
        m_env->OwningComponent = this;
        {
            auto svc = std::make_unique<TOCIService>(m_env.get());
            std::lock_guard breakLock(m_breakLock);
            m_svc = std::move(svc);
        }
        m_svc->OwningComponent = this;
        m_svc->OnYield = [this](TOCIService *) {
            if (OnYield)
                OnYield(this);
        };
        m_svc->SetNonBlocking(false);
        m_srv = std::make_unique<TOCIServer>(m_svc.get());
        m_srv->OwningComponent = this;
        m_ses = std::make_unique<TOCISession>(m_svc.get());
        m_ses->OwningComponent = this;

        if (!logon()) {
            releaseHandles();
            return;
        }
        CurrentTransactionManager()->ConnectTM();
        m_svc->SetNonBlocking(m_nonBlockingMode);
        m_journal->Clear();
        ++m_connectCount;
    } catch (...) {
        releaseHandles();
        throw;
    }
}

bool TOCICustomDatabase::logon()
{
    bool prompting = !IsSilent() && LoginPrompt;
    int attempts = 0;
    for (;;) {
        if (prompting) {
            if (!OnLogin) {
                if (m_loading)
                    return false;
                throw vn::db::EAbort();
            }
            OnLogin(this, m_userName, m_password);
        }
        try {
            if (m_srv->Attached())
                m_srv->Detach();
            m_srv->Attach(m_serverName == text(kLocalServerName) ? QString() : m_serverName);
            if (m_initModes & dmDistributed)
                m_srv->SetAttrStr(kAttrInternalName, m_databaseName);
            if (const QString fresh = std::exchange(m_newPassword, QString()); !fresh.isEmpty()) {
                m_ses->ChangePassword(m_userName, m_password, fresh, m_authentMode);
                m_password = fresh;
            } else {
                m_ses->Start(m_userName, m_password, m_authentMode);
            }
            return true;
        } catch (const EOCINativeError &e) {
            const int code = firstCode(e);
            if (code == 1017 && prompting) {
                OCIHandleException(e);
                if (++attempts >= LoginRetries)
                    refuse(msg::DBRetriesExhausted);
                continue;
            }
            if (code == 28001 && prompting) {
                OCIHandleException(e);
                m_ses->SelectInService();
                if (!OnChangePassword)
                    throw vn::db::EAbort();
                OnChangePassword(this);
                m_ses->Start(m_userName, m_password, m_authentMode);
                return true;
            }
            // 28002 normally arrives as a warning and the logon goes on. As
            // an error it leaves no session, so it fails the logon like any
            // other code instead of counting as a success.
            throw;
        }
    }
}

void TOCICustomDatabase::DoDisconnect()
{
    std::lock_guard lock(m_lock);
    // A copy: a dataset may detach itself while it disconnects.
    const std::vector<TOCIDatabaseClient *> clients = m_clients;
    for (auto it = clients.rbegin(); it != clients.rend(); ++it)
        (*it)->DisconnectFromDatabase();
    ReleaseExternalHandles();
    std::exception_ptr failure;
    try {
        CurrentTransactionManager()->DisconnectTM();
    } catch (...) {
        // Reported after the release: a dead connection must still close.
        failure = std::current_exception();
    }
    releaseHandles();
    m_journal->Clear();
    m_connectCount = 0;
    if (failure)
        std::rethrow_exception(failure);
}

void TOCICustomDatabase::releaseHandles()
{
    for (TOCITransactionManager *tm : std::vector(m_attachedTMs))
        if (tm)
            tm->DetachFromConnection();
    if (m_externalTM)
        m_externalTM->DetachFromConnection();
    m_internalTM->DetachFromConnection();
    m_attachedTMs.clear();
    m_ses.reset();
    m_srv.reset();
    {
        std::lock_guard breakLock(m_breakLock);
        m_svc.reset();
    }
    m_env.reset();
    m_serverVersionNo = -1;
    m_serverCharacterSet.reset();
}

void TOCICustomDatabase::ExecSQL(const QString &sql)
{
    std::lock_guard lock(m_lock);
    CheckConnected();
    TOCIStatement statement(m_env.get());
    statement.OwningComponent = this;
    statement.Prepare(sql);
    statement.Execute(m_svc.get(), 1, 0, false);
}

QString TOCICustomDatabase::GetServerVersion()
{
    std::lock_guard lock(m_lock);
    CheckConnected();
    return m_srv->GetServerVersion();
}

qint64 TOCICustomDatabase::GetServerVersionNo()
{
    std::lock_guard lock(m_lock);
    CheckConnected();
    if (m_serverVersionNo >= 0)
        return m_serverVersionNo;
    const QString banner = GetServerVersion().toUpper();
    const qsizetype at = banner.indexOf(QLatin1String("RELEASE"));
    if (at < 0) {
        m_serverVersionNo = kVersionWithoutRelease;
    } else {
        qsizetype i = at + 7;
        while (i < banner.size() && banner.at(i).unicode() <= ' ')
            ++i;
        const qsizetype start = i;
        while (i < banner.size() && (banner.at(i).isDigit() || banner.at(i) == u'.'))
            ++i;
        m_serverVersionNo = OCIVersionToNumber(banner.mid(start, i - start));
    }
    return m_serverVersionNo;
}

namespace
{

// PARAMETER -> VALUE of the rows a query of an NLS view answers; empty when
// the server hides the view.
QHash<QString, QString> readNlsParameterRows(const QString &databaseName, const QString &sql)
{
    QHash<QString, QString> values;
    try {
        TOCIQuery q;
        q.SetDatabaseName(databaseName);
        q.SetSQLText(sql);
        q.Open();
        for (; !q.Eof(); q.Next())
            values.insert(q.Fields()[0]->AsString(), q.Fields()[1]->AsString());
    } catch (const std::exception &) {
        // the callers fall back on their defaults
    }
    return values;
}

} // namespace

QString TOCICustomDatabase::ServerCharacterSet()
{
    if (m_serverCharacterSet)
        return *m_serverCharacterSet;
    CheckConnected();
    const QString name =
        readNlsParameterRows(DatabaseName(), QStringLiteral("SELECT PARAMETER, VALUE FROM "
                                                            "NLS_DATABASE_PARAMETERS WHERE "
                                                            "PARAMETER = 'NLS_CHARACTERSET'"))
            .value(QStringLiteral("NLS_CHARACTERSET"));
    m_serverCharacterSet = name;
    return name;
}

TOCICustomDatabase::TimeStampFormats TOCICustomDatabase::SessionTimeStampFormats()
{
    CheckConnected();
    const QHash<QString, QString> values = readNlsParameterRows(
        DatabaseName(),
        QStringLiteral("SELECT PARAMETER, VALUE FROM NLS_SESSION_PARAMETERS WHERE PARAMETER IN "
                       "('NLS_TIMESTAMP_FORMAT', 'NLS_TIMESTAMP_TZ_FORMAT')"));
    return {values.value(QStringLiteral("NLS_TIMESTAMP_FORMAT")),
            values.value(QStringLiteral("NLS_TIMESTAMP_TZ_FORMAT"))};
}

bool TOCICustomDatabase::GetInTransaction() const
{
    return CurrentTransactionManager()->Active();
}

void TOCICustomDatabase::StartTransaction()
{
    CurrentTransactionManager()->StartTransaction();
}

void TOCICustomDatabase::Commit()
{
    CurrentTransactionManager()->Commit();
}

void TOCICustomDatabase::Rollback()
{
    CurrentTransactionManager()->Rollback();
}

void TOCICustomDatabase::CloseDisconnectable(TOCIDatabaseClient *requester)
{
    std::vector<TOCIDatabaseClient *> sorted = m_clients;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](TOCIDatabaseClient *a, TOCIDatabaseClient *b) {
                         if (a->Disconnectable() != b->Disconnectable())
                             return a->Disconnectable();
                         return a->OpenExecCount() > b->OpenExecCount();
                     });
    const int keep = qRound(MaxCursors * 80 / 100.0) + 1;
    for (int i = int(sorted.size()) - 1; i >= keep; --i) {
        TOCIDatabaseClient *c = sorted[std::size_t(i)];
        if (c->Disconnectable() && c != requester)
            c->DisconnectFromDatabase();
    }
}

void TOCICustomDatabase::AttachClient(TOCIDatabaseClient *client)
{
    std::lock_guard lock(m_lock);
    if (MaxCursors != -1 && int(m_clients.size()) + 1 > MaxCursors)
        CloseDisconnectable(client);
    m_clients.push_back(client);
    if (Connected()) {
        ++m_connectCount;
        return;
    }
    try {
        Open();
    } catch (...) {
        std::erase(m_clients, client);
        throw;
    }
}

void TOCICustomDatabase::DetachClient(TOCIDatabaseClient *client)
{
    std::lock_guard lock(m_lock);
    std::erase(m_clients, client);
    if (m_connectCount == 1) {
        if (!m_keepConnection)
            Close();
    } else if (m_connectCount > 1) {
        --m_connectCount;
    }
}

void TOCICustomDatabase::DoError(QObject *sender, std::unique_ptr<EOCIErrorBase> &error)
{
    ResetWait();
    if (auto *client = dynamic_cast<TOCIDatabaseClient *>(sender))
        client->DoError(error);
    if (error && OnError)
        OnError(sender, error);
}

void TOCICustomDatabase::DoWarning(QObject *sender, std::unique_ptr<EOCIErrorBase> &error)
{
    ResetWait();
    if (auto *client = dynamic_cast<TOCIDatabaseClient *>(sender))
        client->DoWarning(error);
    if (error && OnWarning)
        OnWarning(sender, error);
}

void TOCICustomDatabase::DataFormatChanged()
{
    std::lock_guard lock(m_lock);
    for (TOCIDatabaseClient *c : m_clients)
        c->DatabaseDataFormatChanged();
}

void TOCICustomDatabase::renameTo(const QString &name)
{
    std::lock_guard lock(m_lock);
    if (name == m_databaseName)
        return;
    checkChangeable();
    const QString expanded = ExpandDatabaseName(name, this);
    {
        std::lock_guard listLock(nameListLock());
        if (!expanded.isEmpty()) {
            const QString key = nameKey(expanded);
            if (nameList().contains(key))
                throw EStringListError(text(kStringListDuplicates));
            nameList().insert(key, {expanded, this});
        }
        if (!m_registeredName.isEmpty()) {
            auto it = nameList().find(nameKey(m_registeredName));
            if (it != nameList().end() && it->database == this)
                nameList().erase(it);
        }
    }
    m_databaseName = name;
    m_registeredName = expanded;
    m_internalTM->m_databaseName = name;
}

// ---------------------------------------------------------------------------
// TOCIDatabase

QString TOCICustomDatabase::DatabaseName() const
{
    std::lock_guard lock(m_lock);
    return m_databaseName;
}

void TOCIDatabase::SetDatabaseName(const QString &value)
{
    renameTo(value);
}

bool TOCIDatabase::DatabaseNameStored() const
{
    return DatabaseName() != text(kDefaultDatabaseName);
}

void TOCIDatabase::SetUserName(const QString &value)
{
    // Refused while connected like the other credentials: a changed name
    // would no longer describe the open session.
    if (value == m_userName)
        return;
    checkChangeable();
    m_userName = value;
}

void TOCIDatabase::SetNewPassword(const QString &value)
{
    checkChangeable();
    m_newPassword = value;
}

void TOCIDatabase::ChangePassword(const QString &oldPassword, const QString &newPassword)
{
    std::lock_guard lock(m_lock);
    CheckConnected();
    m_ses->ChangePassword(m_userName, oldPassword, newPassword, m_authentMode);
    m_password = newPassword;
}

void TOCIDatabase::SetPassword(const QString &value)
{
    if (value == m_password)
        return;
    checkChangeable();
    m_password = value;
}

void TOCIDatabase::SetServerName(const QString &value)
{
    if (value == m_serverName)
        return;
    checkChangeable();
    m_serverName = value;
}

void TOCIDatabase::SetAuthentMode(TOCIAuthMode value)
{
    if (value == m_authentMode)
        return;
    checkChangeable();
    m_authentMode = value;
}

void TOCIDatabase::SetInitModes(unsigned value)
{
    if (value == m_initModes)
        return;
    checkChangeable();
    m_initModes = value;
}

QString TOCIDatabase::GetConnectString() const
{
    QString s;
    if (!m_userName.isEmpty() || !m_password.isEmpty()) {
        s = m_userName;
        if (!m_password.isEmpty())
            s += QLatin1Char('/') + m_password;
    } else {
        s = QStringLiteral("/");
    }
    if (!m_serverName.isEmpty())
        s += QLatin1Char('@') + m_serverName;
    if (m_authentMode == amSysDba)
        s += QStringLiteral(" AS SYSDBA");
    else if (m_authentMode == amSysOper)
        s += QStringLiteral(" AS SYSOPER");
    return s;
}

void TOCIDatabase::SetConnectString(const QString &value)
{
    if (value == GetConnectString())
        return;
    checkChangeable();
    m_userName.clear();
    m_password.clear();
    m_serverName.clear();
    m_authentMode = amDefault;
    QString account = value;
    const qsizetype as = account.toUpper().lastIndexOf(QLatin1String(" AS "));
    if (as >= 0) {
        const QString mode = account.mid(as + 4).trimmed().toUpper();
        if (mode == QLatin1String("SYSDBA"))
            m_authentMode = amSysDba;
        else if (mode == QLatin1String("SYSOPER"))
            m_authentMode = amSysOper;
        account.truncate(as);
    }
    // The server is after the last "@" and the password after the first
    // "/": names never hold either, passwords may hold both.
    const qsizetype at = account.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        m_serverName = account.mid(at + 1).trimmed();
        account.truncate(at);
    }
    const qsizetype slash = account.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        m_password = account.mid(slash + 1).trimmed();
        account.truncate(slash);
    }
    m_userName = account.trimmed();
}

void TOCIDatabase::SetNonBlockingMode(bool value)
{
    std::lock_guard lock(m_lock);
    m_nonBlockingMode = value;
    if (Connected() && m_svc)
        m_svc->SetNonBlocking(value);
}

void TOCIDatabase::BreakExecution()
{
    std::lock_guard breakLock(m_breakLock);
    if (m_svc)
        m_svc->SendBreak();
}

void TOCIDatabase::SetKeepConnection(bool value)
{
    m_keepConnection = value;
    if (!value && m_connectCount == 0)
        Close();
}

void TOCIDatabase::SetCachedUpdates(bool value)
{
    std::lock_guard lock(m_lock);
    if (value == m_cachedUpdates)
        return;
    m_cachedUpdates = value;
    try {
        for (TOCIDatabaseClient *c : m_clients)
            if (c->ClientActive())
                c->ApplyDatabaseCachedUpdates();
    } catch (...) {
        if (value) {
            m_cachedUpdates = false;
            for (TOCIDatabaseClient *c : m_clients) {
                try {
                    if (c->ClientActive())
                        c->ApplyDatabaseCachedUpdates();
                } catch (...) {
                    // The first failure is the one reported.
                }
            }
        }
        throw;
    }
}

TOCITransactionMode TOCIDatabase::TransIsolation() const
{
    return CurrentTransactionManager()->TransIsolation();
}

void TOCIDatabase::SetTransIsolation(TOCITransactionMode value)
{
    CurrentTransactionManager()->SetTransIsolation(value);
}

void TOCIDatabase::SetTransactionManager(TOCITransactionManager *manager)
{
    std::lock_guard lock(m_lock);
    if (manager == m_internalTM.get())
        manager = nullptr;
    if (manager == m_externalTM.data())
        return;
    if (manager && QString::compare(normalName(manager->DatabaseName()), normalName(m_databaseName),
                                    Qt::CaseInsensitive) != 0)
        refuse(msg::TMOtherConnection);
    TOCITransactionManager *current = CurrentTransactionManager();
    if (m_transactionManagersSerialize && current->Active())
        refuse(msg::TMSwitchActive);
    if (BeforeTMConnect)
        BeforeTMConnect(this);
    if (Connected())
        current->DisconnectTM();
    m_externalTM = manager;
    if (manager)
        manager->m_database = this;
    if (Connected())
        CurrentTransactionManager()->ConnectTM();
    if (AfterTMConnect)
        AfterTMConnect(this);
}

TOCINotifyEvent &TOCIDatabase::BeforeStartTransaction()
{
    return CurrentTransactionManager()->BeforeStartTransaction;
}

TOCINotifyEvent &TOCIDatabase::AfterStartTransaction()
{
    return CurrentTransactionManager()->AfterStartTransaction;
}

TOCINotifyEvent &TOCIDatabase::BeforeCommit()
{
    return CurrentTransactionManager()->BeforeCommit;
}

TOCINotifyEvent &TOCIDatabase::AfterCommit()
{
    return CurrentTransactionManager()->AfterCommit;
}

TOCINotifyEvent &TOCIDatabase::BeforeRollback()
{
    return CurrentTransactionManager()->BeforeRollback;
}

TOCINotifyEvent &TOCIDatabase::AfterRollback()
{
    return CurrentTransactionManager()->AfterRollback;
}

} // namespace vn::access
