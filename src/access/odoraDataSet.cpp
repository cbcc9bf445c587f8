#include "access/odoraDataSet.h"
#include "access/odoraDataSet_p.h"

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraWrapper.h"
#include "access/odoramsg.h"

#include <QScopedValueRollback>

#include <cstring>
#include <optional>
#include <utility>

namespace vn::access
{

namespace
{
const char *const kApplyFailed = "内部エラー($128)";
const char *const kNotAllowed = "内部エラー($168)";
const char *const kUpdateState = "内部エラー($185)";
const char *const kNoResultSet = "内部エラー($155)";
const char *const kNoRowStore = "内部エラー($172)";
const char *const kReturnsRows = "内部エラー($173)";
const char *const kExecFailed = "内部エラー($158)";
const char *const kBlobReadOnly = "LOB項目は読込み専用です。";
const char *const kBatchSavepoint = "VNINTERNALBATCH";

db::TUpdateStatus statusOf(quint8 state)
{
    switch (state) {
    case rsInserted:
        return db::usInserted;
    case rsModified:
        return db::usModified;
    case rsDeleted:
        return db::usDeleted;
    default:
        return db::usUnmodified;
    }
}

bool isDatabaseError(const std::exception &e)
{
    return dynamic_cast<const db::EDatabaseError *>(&e) || dynamic_cast<const EDatabaseError *>(&e);
}

TOCIRecordBuffer *ocibuf(db::TRecordBuffer *b)
{
    return static_cast<TOCIRecordBuffer *>(b);
}
const TOCIRecordBuffer *ocibuf(const db::TRecordBuffer *b)
{
    return static_cast<const TOCIRecordBuffer *>(b);
}
} // namespace

// Stands for a dataset as the sender of its statements' errors and
// warnings: the connection passes them to the client behind the sender, so
// they reach the dataset's events before the connection's own.
class TOCIDataSetSender : public QObject, public TOCIDatabaseClient
{
public:
    explicit TOCIDataSetSender(TOCIDataSet *dataSet) : m_dataSet(dataSet) {}
    void DisconnectFromDatabase() override {}
    void DoError(std::unique_ptr<EOCIErrorBase> &error) override { m_dataSet->DoError(error); }
    void DoWarning(std::unique_ptr<EOCIErrorBase> &error) override { m_dataSet->DoWarning(error); }

private:
    TOCIDataSet *m_dataSet;
};

TOCIRecordBuffer::~TOCIRecordBuffer()
{
    if (work && store && !storeAlive.expired()) {
        try {
            store->FreeRow(&*work);
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------------------
// TOCIDataSet

namespace
{
// An error while a filter or constraint judges a record is shown like every
// other error the layer catches and goes on from.
[[maybe_unused]] const bool kFilterErrorsShown = [] {
    SetOCIFilterErrorFallback([](const std::exception &e) { OCIHandleException(e); });
    return true;
}();
} // namespace

TOCIDataSet::TOCIDataSet()
    : m_fetchParams(std::make_unique<TOCIFetchParams>(this)),
      m_dataFormat(std::make_unique<TOCIDataFormat>(this)),
      m_provider(std::make_unique<TOCIProviderSupport>(this)),
      m_sender(std::make_unique<TOCIDataSetSender>(this))
{
    m_database = FindDatabase(QString());
    TOCIProviderSupport &p = *m_provider;
    p.InTransaction = [this] { return GetDatabase(m_databaseName, nullptr)->GetInTransaction(); };
    p.StartTransaction = [this] {
        AttachConnection();
        try {
            m_database->StartTransaction();
        } catch (...) {
            DetachConnection();
            throw;
        }
        ++m_providerAttaches;
    };
    p.EndTransaction = [this](bool commit) {
        // The connection is let go even when the end itself fails.
        // Only the provider's own attachment is given up: an end without a
        // start must not take the open dataset's.
        struct Detach {
            TOCIDataSet *ds;
            ~Detach()
            {
                if (ds->m_providerAttaches > 0) {
                    --ds->m_providerAttaches;
                    ds->DetachConnection();
                }
            }
        } detach{this};
        TOCICustomDatabase *d =
            m_attachCount > 0 && m_database ? m_database : GetDatabase(m_databaseName, nullptr);
        if (commit)
            d->Commit();
        else
            d->Rollback();
    };
    p.ExecuteStatement = [this](const QString &sql, const db::TParams &params) {
        return PSExecuteStatement(sql, params);
    };
    p.TableName = [this] { return PSGetTableName(); };
    p.OracleErrorCode = [](const std::exception &e) -> std::optional<int> {
        const auto *native = dynamic_cast<const EOCINativeError *>(&e);
        if (!native)
            return std::nullopt;
        return native->ErrorCount() > 0 ? int(native->GetErrors(0).ErrorCode) : 0;
    };
}

TOCIDataSet::~TOCIDataSet()
{
    m_destroying = true;
    try {
        Close();
    } catch (const std::exception &e) {
        OCIHandleException(e);
    }
    while (m_attachCount > 0)
        DetachConnection();
    if (m_updateObject) {
        m_updateObject->Notification(this);
        m_updateObject = nullptr;
    }
    // The store's statements report to the sender: they go first.
    m_store.reset();
}

QObject *TOCIDataSet::ErrorSender() const
{
    m_sender->setObjectName(Name);
    return m_sender.get();
}

void TOCIDataSet::DoError(std::unique_ptr<EOCIErrorBase> &error)
{
    if (OnError)
        OnError(this, error);
}

void TOCIDataSet::DoWarning(std::unique_ptr<EOCIErrorBase> &error)
{
    if (OnWarning)
        OnWarning(this, error);
}

void TOCIDataSet::Error(const char *text) const
{
    const QString t = QString::fromUtf8(text);
    if (Name.isEmpty())
        OCIDBError(t);
    OCIDBError(Name + QStringLiteral(": ") + t);
}

const TOCIFetchParams *TOCIDataSet::InheritedFetchParams() const
{
    auto *d = dynamic_cast<const TOCIDatabase *>(m_database);
    return d ? d->DefaultFetchParams() : nullptr;
}

const TOCIDataFormat *TOCIDataSet::InheritedDataFormat() const
{
    auto *d = dynamic_cast<const TOCIDatabase *>(m_database);
    return d ? d->DefaultDataFormat() : nullptr;
}

void TOCIDataSet::SetDatabaseName(const QString &name)
{
    if (name == m_databaseName)
        return;
    CheckInactive();
    if (m_attachCount > 0)
        Error(msg::DBChangeWhileConnected);
    m_databaseName = name;
    DataEvent(db::dePropertyChange);
    m_database = FindDatabase(name);
}

void TOCIDataSet::SetReadOnly(bool value)
{
    CheckInactive();
    m_readOnly = value;
}

void TOCIDataSet::SetUnidirectional(bool value)
{
    CheckInactive();
    m_unidirectional = value;
}

void TOCIDataSet::AttachConnection()
{
    if (m_attachCount == 0) {
        TOCICustomDatabase *d = GetDatabase(m_databaseName);
        d->AttachClient(this);
        m_database = d;
    }
    ++m_attachCount;
}

void TOCIDataSet::DetachConnection()
{
    if (m_attachCount <= 0)
        return;
    if (--m_attachCount == 0 && m_database) {
        TOCICustomDatabase *d = m_database;
        d->DetachClient(this);
    }
}

void TOCIDataSet::DatabaseFreed(TOCICustomDatabase *database)
{
    if (database == m_database) {
        m_database = nullptr;
        m_attachCount = 0;
    }
}

void TOCIDataSet::SetTransactionManager(TOCITransactionManager *manager)
{
    m_transactionManager = manager;
}

void TOCIDataSet::BeginExec()
{
    if (!m_transactionManager)
        return;
    m_transactionManager->SetDatabaseName(m_databaseName);
    if (auto *d = dynamic_cast<TOCIDatabase *>(m_database))
        d->SetTransactionManager(m_transactionManager.data());
}

void TOCIDataSet::CheckUpdateState()
{
    if (m_destroying)
        return;
    if ((m_store && m_store->CachedUpdates() && m_store->UpdatesPending()) ||
        ((!m_store || !m_store->CachedUpdates()) && db::IsEditState(State())))
        Error(kUpdateState);
}

void TOCIDataSet::SetUpdateObject(TOCIUpdateObject *value)
{
    CheckUpdateState();
    if (value == m_updateObject)
        return;
    if (m_updateObject && m_updateObject->DataSet() == this)
        m_updateObject->SetDataSet(nullptr);
    m_updateObject = value;
    if (value) {
        if (value->DataSet() && value->DataSet() != this)
            value->DataSet()->UpdateObjectGone(value);
        value->SetDataSet(this);
    }
}

void TOCIDataSet::UpdateObjectGone(TOCIUpdateObject *object)
{
    if (object == m_updateObject)
        m_updateObject = nullptr;
}

void TOCIDataSet::SetOnUpdateRecord(TOCIUpdateRecordEvent event)
{
    CheckUpdateState();
    m_onUpdateRecord = std::move(event);
}

bool TOCIDataSet::PSUpdateRecord(TUpdateKind kind, TDataSet *delta)
{
    static const TOCISQLKind kinds[] = {skUpdate, skInsert, skDelete};
    const TOCISQLKind sqlKind = kinds[kind];
    TOCIProviderSupport &p = *m_provider;
    if (m_onUpdateRecord)
        p.OnUpdateRecord = [this, sqlKind](TDataSet *d, TUpdateKind, TOCIUpdateAction &action) {
            m_onUpdateRecord(d, sqlKind, action);
        };
    else
        p.OnUpdateRecord = nullptr;
    for (QString &sql : p.UpdateSQL)
        sql.clear();
    if (auto *update = dynamic_cast<TOCIUpdateSQL *>(GetUpdateObject()))
        p.UpdateSQL[kind] = update->GetSQL(sqlKind).join(QStringLiteral("\r\n"));
    return p.PSUpdateRecord(kind, delta);
}

void TOCIDataSet::SetOnUpdateError(TOCIUpdateErrorEvent event)
{
    CheckUpdateState();
    m_onUpdateError = std::move(event);
}

void TOCIDataSet::CheckAllowed(TOCISQLKind kind) const
{
    if (!(AllowedOperations & SQLKindBit(kind)))
        Error(kNotAllowed);
}

void TOCIDataSet::DoUpdateRecord(TOCISQLKind kind, TOCIUpdateAction &action, quint8 options)
{
    CheckAllowed(kind);
    m_currentUpdateKind = kind;
    if (m_onUpdateRecord) {
        m_onUpdateRecord(this, kind, action);
    } else if (TOCIUpdateObject *u = GetUpdateObject()) {
        action = uaApplied;
        u->Apply(kind, options);
    }
}

void TOCIDataSet::ApplyRowError(const std::exception &e, TOCIUpdateAction &action)
{
    if (isDatabaseError(e) && m_onUpdateError) {
        try {
            m_onUpdateError(this, e, m_currentUpdateKind, action);
        } catch (const std::exception &inner) {
            OCIHandleException(inner);
            action = uaFail;
        }
        return;
    }
    action = uaReRaise;
}

void TOCIDataSet::ApplyWithRetry(TOCISQLKind kind, quint8 options)
{
    Busy busy(m_database);
    TOCIUpdateAction action = uaFail;
    do {
        action = uaFail;
        try {
            DoUpdateRecord(kind, action, options);
        } catch (const std::exception &e) {
            ApplyRowError(e, action);
            if (action == uaReRaise)
                throw;
        }
    } while (action == uaRetry);
    if (action == uaAbort)
        throw db::EAbort();
    if (action == uaFail)
        Error(kApplyFailed);
}

void TOCIDataSet::ApplyRow(TOCIUpdateAction &action)
{
    switch (m_store->GetRowState()) {
    case rsInserted:
        DoUpdateRecord(skLock, action, aoNewRecord);
        DoUpdateRecord(skInsert, action, 0);
        break;
    case rsModified:
        DoUpdateRecord(skLock, action, 0);
        DoUpdateRecord(skUpdate, action, 0);
        break;
    case rsDeleted:
        DoUpdateRecord(skLock, action, 0);
        DoUpdateRecord(skDelete, action, 0);
        break;
    default:
        action = uaApplied;
        break;
    }
}

void TOCIDataSet::RefreshRecord()
{
    ApplyWithRetry(skRefresh, 0);
}

// ---- buffers and rows ------------------------------------------------------

std::unique_ptr<db::TRecordBuffer> TOCIDataSet::AllocRecordBuffer()
{
    auto b = std::make_unique<TOCIRecordBuffer>();
    b->calc.resize(std::size_t(CalcFieldsCount()));
    if (m_store && m_store->GetActive()) {
        b->store = m_store.get();
        b->storeAlive = m_storeAlive;
        b->work = m_store->AllocWorkRow();
    }
    return b;
}

void TOCIDataSet::InternalInitRecord(db::TRecordBuffer *buffer)
{
    TOCIRecordBuffer *b = ocibuf(buffer);
    if (b->work)
        m_store->ClearRow(&*b->work);
    b->row = TOCIBookmark{};
    b->recNo = -1;
    b->updateStatus = db::usInserted;
    b->bookmarkFlag = db::bfInserted;
    b->content = 2;
}

const void *TOCIDataSet::RowOfBuffer(const db::TRecordBuffer *buffer) const
{
    // A filtered record is a record buffer of its own here, read like any
    // other; the old and new versions are found in GetFieldData.
    const TOCIRecordBuffer *b = ocibuf(buffer);
    return b->content != 0 ? static_cast<const void *>(&*b->work) : &b->row;
}

db::TGetResult TOCIDataSet::GetRecord(db::TRecordBuffer *buffer, db::TGetMode mode, bool doCheck)
{
    TOCIRecordBuffer *b = ocibuf(buffer);
    try {
        Busy busy(m_database);
        switch (mode) {
        case db::gmNext:
            m_store->Move(1);
            break;
        case db::gmPrior:
            m_store->Move(-1);
            break;
        default:
            if (!m_store->GetIsValidPos())
                return db::grError;
            break;
        }
        if (m_store->Eof)
            return db::grEOF;
        if (m_store->Bof)
            return db::grBOF;
        quint8 state = rsFree;
        int recNo = 0;
        m_store->LinkWorkRow(&*b->work, b->row, state, recNo);
        b->recNo = recNo;
        b->updateStatus = statusOf(state);
        b->bookmarkFlag = db::bfCurrent;
        b->content = 0;
        GetCalcFields(b);
        return db::grOK;
    } catch (...) {
        if (doCheck)
            throw;
        return db::grError;
    }
}

bool TOCIDataSet::GetFieldData(const db::TField *field, const db::TRecordBuffer *buffer,
                               QVariant &value) const
{
    if (!buffer || !m_store || field->FieldNo <= 0)
        return false;
    const void *row = nullptr;
    TOCIRowRef version;
    const db::TDataSetState s = State();
    if (s == db::dsOldValue || s == db::dsNewValue) {
        const TOCIRowRef base =
            m_store->Applying() ? m_store->GetCurrentRow() : ocibuf(buffer)->work;
        if (base)
            version = s == db::dsOldValue ? m_store->GetOldVersion(&*base)
                                          : m_store->GetNewVersion(&*base);
        if (!version)
            return false;
        row = &*version;
    } else {
        row = RowOfBuffer(buffer);
    }
    value = m_store->GetValue(row, field->FieldNo, vfRecord);
    return !value.isNull();
}

void TOCIDataSet::SetFieldData(db::TField *field, db::TRecordBuffer *buffer, const QVariant &value)
{
    if (!buffer || field->FieldNo <= 0 || field->FieldKind == db::fkInternalCalc)
        return;
    const void *row = RowOfBuffer(buffer);
    TOCIRowRef version;
    if (State() == db::dsNewValue && m_store->Applying()) {
        version = m_store->GetNewVersion(nullptr);
        if (!version)
            return;
        row = &*version;
    }
    m_store->SetValue(row, field->FieldNo, value);
}

db::TBookmark TOCIDataSet::GetBookmarkData(const db::TRecordBuffer *buffer) const
{
    const TOCIRecordBuffer *b = ocibuf(buffer);
    return db::TBookmark(reinterpret_cast<const char *>(&b->row), sizeof b->row);
}

void TOCIDataSet::SetBookmarkData(db::TRecordBuffer *buffer, const db::TBookmark &bookmark)
{
    TOCIRecordBuffer *b = ocibuf(buffer);
    if (bookmark.size() == sizeof b->row)
        std::memcpy(&b->row, bookmark.constData(), sizeof b->row);
    else
        b->row = TOCIBookmark{};
}

// ---- open and close --------------------------------------------------------

bool TOCIDataSet::IsCursorOpen() const
{
    return m_store && m_store->GetActive();
}

void TOCIDataSet::InternalInitFieldDefs()
{
    FieldDefs().Clear();
    const TOCIFieldDefsInfo info = m_fieldDefList.BuildFieldDefs(FieldDefs());
    m_hasLobColumns = info.HasLobs;
    m_rowIdFieldNo = info.RowIdPosition > 0 ? info.RowIdPosition : -1;
}

void TOCIDataSet::ApplyCachedMode()
{
    m_store->SetCachedUpdates(m_cachedUpdates);
    auto *d = dynamic_cast<TOCIDatabase *>(m_database);
    const bool journal = m_cachedUpdates && m_cachedArea != caDataSet && d && d->CachedUpdates();
    m_store->SetJournal(journal ? d->UpdatesJournal() : nullptr);
}

void TOCIDataSet::SetCachedUpdates(bool value)
{
    if (value == m_cachedUpdates)
        return;
    if (!value && db::IsEditState(State()))
        Cancel();
    m_cachedUpdates = value;
    if (IsCursorOpen()) {
        ApplyCachedMode();
        if (!value)
            Resync(0);
    }
}

void TOCIDataSet::SetCachedUpdatesArea(TOCICachedUpdatesArea value)
{
    m_cachedArea = value;
    if (IsCursorOpen())
        ApplyCachedMode();
}

void TOCIDataSet::ApplyUpdates()
{
    CheckBrowseMode();
    {
        Busy busy(m_database);
        m_store->ApplyUpdates(nullptr);
    }
    Resync(0);
}

void TOCIDataSet::WriteBatch(const std::function<void()> &writes)
{
    if (m_inBatch) {
        writes();
        return;
    }
    RunWrite([&] {
        TOCICustomDatabase *db = m_database ? m_database : GetDatabase(m_databaseName, ErrorSender());
        db->ExecSQL(QStringLiteral("SAVEPOINT ") + QLatin1String(kBatchSavepoint));
        {
            const QScopedValueRollback batch(m_inBatch, true);
            try {
                writes();
            } catch (...) {
                try {
                    db->ExecSQL(QStringLiteral("ROLLBACK TO SAVEPOINT ") + QLatin1String(kBatchSavepoint));
                } catch (const std::exception &e) {
                    qWarning("the writes could not be rolled back: %s", e.what());
                }
                // What was written before the failure is back on the server.
                try {
                    if (Active())
                        Refresh();
                } catch (const std::exception &e) {
                    qWarning("the rows could not be read again: %s", e.what());
                }
                throw;
            }
        }
        if (UpdateToCommitFlag)
            db->ExecSQL(QStringLiteral("COMMIT"));
    });
}

void TOCIDataSet::CommitUpdates()
{
    CheckBrowseMode();
    m_store->CommitUpdates(nullptr);
    Resync(0);
}

void TOCIDataSet::CancelUpdates()
{
    if (db::IsEditState(State()))
        Cancel();
    CheckActive();
    m_store->CancelUpdates(nullptr);
    Resync(0);
}

void TOCIDataSet::InternalOpen()
{
    AttachConnection();
    try {
        OpenData();
        ApplyCachedMode();
        InternalInitFieldDefs();
        if (Fields().Count() == 0)
            CreateFields();
        BuildKeyFields();
        m_storeAlive = std::make_shared<int>(0);
        InternalFirst();
        m_store->OnUpdateRow = [this](TOCICursor *, TOCIUpdateAction &action) { ApplyRow(action); };
        m_store->OnUpdateRowError = [this](TOCICursor *, const std::exception &e,
                                           TOCIUpdateAction &action) { ApplyRowError(e, action); };
        // Navigation filters records; an apply walks the store itself, and
        // a filter may keep rows out of it.
        m_store->OnFilterRow = [this](TOCICursor *, bool &accept) {
            if (m_store->Applying() && HasFilter())
                accept = AcceptsRowBeingApplied();
        };
        m_store->MarkStartPassed();
        m_newRecordLocked = false;
        ++m_openCount;
    } catch (...) {
        m_storeAlive.reset();
        try {
            CloseData();
        } catch (...) {
        }
        DetachConnection();
        throw;
    }
}

void TOCIDataSet::DoAfterOpen()
{
    if (RecordCountMode == cmExactOnOpen)
        RecordCount();
    db::TDataSet::DoAfterOpen();
}

bool TOCIDataSet::AcceptsRowBeingApplied()
{
    // A record buffer that shows the store's current row, as filters read
    // records.
    TOCIRecordBuffer row;
    row.row = m_store->Position();
    row.calc.resize(std::size_t(CalcFieldsCount()));
    return RecordAccepted(&row);
}

void TOCIDataSet::InternalClose()
{
    m_storeAlive.reset();
    m_exactRecordCount = -1;
    m_keyFields.clear();
    try {
        CloseData();
    } catch (...) {
        DetachConnection();
        throw;
    }
    DetachConnection();
}

void TOCIDataSet::BuildKeyFields()
{
    m_keyFields.clear();
    for (int i = 0; i < Fields().Count(); ++i) {
        db::TField *f = Fields()[i];
        if ((f->FieldKind == db::fkData || f->FieldKind == db::fkInternalCalc) &&
            f->Origin.isEmpty()) {
            const TOCIFieldDef *d = m_fieldDefList.FindByPosition(f->FieldNo);
            f->Origin = d ? d->Name : f->FieldName;
        }
        if (f->DataType() != db::ftBytes && f->DataType() != db::ftVarBytes && !f->IsBlob() &&
            (f->ProviderFlags & db::pfInKey)) {
            if (!m_keyFields.isEmpty())
                m_keyFields += QLatin1Char(';');
            m_keyFields += f->FieldName;
        }
    }
    if (m_keyFields.isEmpty() && m_rowIdFieldNo != -1) {
        for (int i = 0; i < Fields().Count(); ++i) {
            db::TField *f = Fields()[i];
            if (f->FieldNo == m_rowIdFieldNo && f->FieldKind == db::fkData) {
                f->ProviderFlags = (f->ProviderFlags & ~db::pfInUpdate) | db::pfInKey;
                f->ReadOnly = true;
                m_keyFields = f->FieldName;
                break;
            }
        }
    }
}

// ---- editing -------------------------------------------------------------------

bool TOCIDataSet::GetCanModify() const
{
    return Active() && (m_onUpdateRecord || GetUpdateObject()) && !m_readOnly;
}

void TOCIDataSet::InternalEdit()
{
    CheckAllowed(skUpdate);
    TOCIRecordBuffer *b = ocibuf(ActiveBuffer());
    m_store->CopyRow(&b->row, &*b->work);
    // A LOB of the record is read and written through the stored row's
    // locator, at once, while the record is edited.
    if (m_hasLobColumns)
        m_store->LendLobLocators(&b->row, &*b->work);
    b->content = 1;
    ApplyWithRetry(skLock, aoRecord);
}

void TOCIDataSet::DoBeforeInsert()
{
    db::TDataSet::DoBeforeInsert();
    CheckAllowed(skInsert);
    const QScopedValueRollback locking(m_insertLocking, true);
    ApplyWithRetry(skLock, aoRecord | aoNewRecord);
}

void TOCIDataSet::InternalPost()
{
    TOCIRecordBuffer *b = ocibuf(ActiveBuffer());
    {
        Busy busy(m_database);
        if (State() == db::dsEdit) {
            m_store->EditRow(&b->row, &*b->work);
        } else {
            const TOCIBookmark row = m_store->InsertRow(&*b->work);
            // A lock taken while the row was written is the new record's
            // until it is unlocked below.
            if (m_store->GetRowLocked(&row)) {
                m_store->SetRowLocked(&row, false);
                m_newRecordLocked = true;
            }
        }
    }
    ApplyWithRetry(skUnlock, aoRecord | aoPosted);
}

void TOCIDataSet::InternalCancel()
{
    if (State() == db::dsEdit)
        ApplyWithRetry(skUnlock, aoRecord);
    else if (State() == db::dsInsert)
        ApplyWithRetry(skUnlock, aoRecord | aoNewRecord);
}

void TOCIDataSet::InternalDelete()
{
    CheckAllowed(skDelete);
    try {
        ApplyWithRetry(skLock, aoRecord);
        {
            Busy busy(m_database);
            m_store->DeleteRow(&ocibuf(ActiveBuffer())->row);
        }
        ApplyWithRetry(skUnlock, aoRecord | aoPosted | aoNewRecord);
    } catch (const EOCINativeError &e) {
        if (e.Errors().empty() || e.GetErrors(0).ErrorCode != 100)
            throw;
    }
}

// Runs the statement again and goes back to the record of the same key
// values; without key fields (or forward only) to the first record.
void TOCIDataSet::InternalRefresh()
{
    const QString keyFields = m_keyFields;
    QVariant keys;
    if (!keyFields.isEmpty() && !IsEmpty())
        keys = FieldValues(keyFields);
    const TOCIControlsDisabled disabled(this);
    try {
        Close();
        Open();
        if (keys.isValid() && !m_unidirectional)
            Locate(keyFields, keys, 0);
    } catch (const db::EAbort &) {
    }
}

const void *TOCIDataSet::UpdateBufferRow()
{
    db::TRecordBuffer *b = ActiveBuffer();
    return b && !IsEmpty() ? static_cast<const void *>(&ocibuf(b)->row) : nullptr;
}

TOCIVarDataType TOCIDataSet::GetFieldODataType(int fieldNo) const
{
    const TOCIFieldDef *d = m_fieldDefList.FindByPosition(fieldNo);
    return d ? d->DataType : otUnknown;
}

const TOCIFieldDef *TOCIDataSet::FieldDefOf(const db::TField *field) const
{
    if (!field || field->FieldKind != db::fkData)
        return nullptr;
    return m_fieldDefList.FindByPosition(field->FieldNo);
}

int TOCIDataSet::GetFieldODataSize(int fieldNo) const
{
    const TOCIFieldDef *d = m_fieldDefList.FindByPosition(fieldNo);
    return d ? d->DataSize : 0;
}

// The record keeps a BCD value as the 8-byte double of its amount: such a
// value, or a currency amount, goes into and out of the record as it is,
// without a second rounding through the field.
QVariant TOCIDataSet::DataConvert(const db::TField *field, const QVariant &value,
                                  bool toNative) const
{
    if (field->DataType() == db::ftBCD && !OCIIsNull(value)) {
        if (value.metaType() == QMetaType::fromType<TCurrency>())
            return value.value<TCurrency>().toDouble();
        if (value.typeId() == QMetaType::Double)
            return value;
    }
    return db::TDataSet::DataConvert(field, value, toNative);
}

void TOCIDataSet::AttachOldLobLocators()
{
    CheckActive();
    const db::TDataSetState saved = SetTempState(db::dsOldValue);
    struct Restore {
        TOCIDataSet *self;
        db::TDataSetState state;
        ~Restore() { self->RestoreState(state); }
    } restore{this, saved};
    const TOCIRowRef base = m_store->Applying() ? m_store->GetCurrentRow() : BufferWorkRow();
    if (!base)
        return;
    const TOCIRowRef old = m_store->GetOldVersion(&*base);
    if (!old)
        return;
    m_store->ResetLobLocators(&*old);
    // The edit copy borrowed the locators just renewed: it borrows the new ones.
    auto *b = ocibuf(ActiveBuffer());
    if (!m_store->Applying() && saved == db::dsEdit && b && b->content == 1 && b->row == *old)
        m_store->LendLobLocators(&b->row, &*b->work);
}

TOCIRowRef TOCIDataSet::BufferWorkRow() const
{
    const db::TRecordBuffer *b = ActiveBuffer();
    return b && !IsEmpty() ? ocibuf(b)->work : std::nullopt;
}

TOCIRowRef TOCIDataSet::LockRow()
{
    CheckActive();
    if (m_store->Applying())
        return m_store->GetCurrentRow();
    const db::TRecordBuffer *b = ActiveBuffer();
    return b && !IsEmpty() ? TOCIRowRef(ocibuf(b)->row) : std::nullopt;
}

// A record about to be inserted, or being inserted, has no row of its own
// yet: its lock mark is the dataset's.
bool TOCIDataSet::LockingNewRecord() const
{
    return !m_store->Applying() && (m_insertLocking || State() == db::dsInsert);
}

bool TOCIDataSet::UpdateRowLocked(bool &locked)
{
    CheckActive();
    if (LockingNewRecord()) {
        locked = m_newRecordLocked;
        return true;
    }
    const TOCIRowRef row = LockRow();
    if (!row)
        return false;
    locked = m_store->GetRowLocked(&*row);
    return true;
}

void TOCIDataSet::SetUpdateRowLocked(bool locked)
{
    CheckActive();
    if (LockingNewRecord())
        m_newRecordLocked = locked;
    else if (const TOCIRowRef row = LockRow())
        m_store->SetRowLocked(&*row, locked);
}

bool TOCIDataSet::GetRowLocked()
{
    bool locked = false;
    return UpdateRowLocked(locked) && locked;
}

void TOCIDataSet::SetRowLocked(bool value)
{
    SetUpdateRowLocked(value);
}

TOCIVarDataType TOCIDataSet::UpdateFieldType(const db::TField *field, int &size)
{
    const TOCIFieldDef *d = m_fieldDefList.FindByPosition(field->FieldNo);
    if (!d) {
        size = field->Size();
        return otUnknown;
    }
    size = OCIClientTextSize(d->DataType, d->DataSize);
    return d->DataType;
}

void *TOCIDataSet::UpdateFieldHandle(const db::TField *field)
{
    if (!m_store || field->FieldNo <= 0 || !OCIIsHandleType(GetFieldODataType(field->FieldNo)))
        return nullptr;
    db::TRecordBuffer *b = ActiveBuffer();
    if (!b)
        return nullptr;
    const TOCIRowRef applied = m_store->Applying() ? m_store->GetCurrentRow() : std::nullopt;
    const void *row = applied ? &*applied : RowOfBuffer(b);
    // A null LOB still has its locator: a refresh or a RETURNING clause
    // writes the server's locator into it.
    const void *ptr = nullptr;
    int length = 0;
    m_store->GetDataAddress(row, field->FieldNo, length, ptr);
    return ptr ? *static_cast<void *const *>(ptr) : nullptr;
}

// ---- blobs -----------------------------------------------------------------------

const void *TOCIDataSet::BlobRow()
{
    db::TRecordBuffer *b = GetActiveRecBuf();
    return b ? RowOfBuffer(b) : nullptr;
}

int TOCIDataSet::BlobColumn(const db::TField *field)
{
    return m_fieldDefList.FindByPosition(field->FieldNo) ? field->FieldNo : 0;
}

TOCIService *TOCIDataSet::BlobService()
{
    return m_database ? m_database->Service() : nullptr;
}

void TOCIDataSet::BlobFieldChanged(db::TField *field)
{
    SetModified(true);
    DataEvent(db::deFieldChange, reinterpret_cast<qintptr>(field));
}

std::unique_ptr<QIODevice> TOCIDataSet::CreateBlobStream(db::TField *field,
                                                         db::TBlobStreamMode mode)
{
    switch (GetFieldODataType(field->FieldNo)) {
    case otString:
    case otChar:
    case otRaw:
    case otLong:
    case otLongRaw:
    case otROWID:
        return std::make_unique<TOCILongStream>(field, this, mode);
    case otCLOB:
    case otBLOB:
        return std::make_unique<TOCILOBDevice>(std::make_unique<TOCIILOBStream>(field, this, mode));
    case otCFile:
    case otBFile:
        return std::make_unique<TOCILOBDevice>(std::make_unique<TOCIFILEStream>(field, this, mode));
    default:
        Error(kBlobReadOnly);
    }
}

// ---------------------------------------------------------------------------
// TOCIStatementDataSet

TOCIStatementDataSet::TOCIStatementDataSet()
{
    Filters().IsApplyingUpdates = [this] { return GetApplyingUpdates(); };
}

TOCIStatementDataSet::~TOCIStatementDataSet()
{
    m_destroying = true;
    try {
        Disconnect();
    } catch (const std::exception &e) {
        OCIHandleException(e);
    }
}

void TOCIStatementDataSet::SetTransactionManager(TOCITransactionManager *manager)
{
    if (manager == TransactionManager())
        return;
    Disconnect();
    TOCIDataSet::SetTransactionManager(manager);
}

void TOCIStatementDataSet::Disconnect()
{
    Close();
    UnPrepare();
}

void TOCIStatementDataSet::SetPrepared(bool value)
{
    if (m_loading) {
        PreparedWanted = value;
        return;
    }
    // Opening prepares on demand.
    if (State() != db::dsOpening)
        CheckInactive();
    if (value == m_prepared)
        return;
    if (value) {
        if (BeforePrepare)
            BeforePrepare(this);
        AttachConnection();
        try {
            PrepareStatement();
        } catch (...) {
            DetachConnection();
            UnprepareStatement();
            throw;
        }
        m_prepared = true;
        if (AfterPrepare)
            AfterPrepare(this);
    } else {
        if (BeforeUnprepare)
            BeforeUnprepare(this);
        DetachConnection();
        m_prepared = false;
        UnprepareStatement();
        if (AfterUnprepare)
            AfterUnprepare(this);
    }
}

void TOCIStatementDataSet::Loaded()
{
    EndLoading();
    if (!PreparedWanted)
        return;
    try {
        SetPrepared(true);
    } catch (const db::EAbort &) {
        // A handler that called the preparation off has said all there is.
    }
}

int TOCIStatementDataSet::GetStatementType()
{
    if (!m_prepared || !m_statement)
        return 0;
    const int t = m_statement->StmtType();
    return t >= 1 && t <= 9 ? t : 0;
}

TOCIResultSet::~TOCIResultSet()
{
    // The store reads through the columns, and they through the statement.
    store.reset();
    columns.clear();
    statement.reset();
}

void TOCIStatementDataSet::PrepareStatement()
{
    Busy busy(Database());
    InternalPrepare();
    if (m_handedOverCursor) {
        TOCIResultSet &r = *m_handedOverCursor;
        if (!r.store || !r.store->GetActive() || r.defs.Count() == 0 || r.store->GetVarCount() == 0)
            Error(kNoRowStore);
        m_fieldDefList = r.defs;
        m_columns = std::move(r.columns);
        m_store = std::move(r.store);
        m_statement = std::move(r.statement);
        m_resultHandle = m_statement.get();
        m_handedOverCursor.reset();
        return;
    }
    m_fieldDefList.Clear();
    if (!m_resultHandle)
        return;
    m_store = std::make_unique<TOCIDeadCursor>();
    if (m_resultHandle == m_statement.get() && DescribesResult())
        m_statement->Describe(Database()->Service());
    m_fieldDefList.Describe(*m_resultHandle, &DataFormat());
    // Timestamps fetched as the session writes them: where their signed
    // year's blank stands, read once a statement.
    std::optional<std::pair<int, int>> yearSignPlaces;
    for (int i = 0; i < m_fieldDefList.Count(); ++i) {
        const TOCIFieldDef &d = m_fieldDefList.GetItems(i);
        auto v = std::make_unique<TOCIVariable>(m_resultHandle);
        FetchParams().ApplyToVariable(v.get());
        DataFormat().ApplyToVariable(v.get());
        v->Position = d.Position;
        v->Name = d.Name;
        v->SetDataType(d.DataType);
        v->SetDataSize(OCIClientTextSize(d.DataType, d.DataSize));
        v->SetVarType(odDefine);
        const auto named = m_timeStampTextColumns.constFind(d.Name);
        const bool byName = named != m_timeStampTextColumns.cend();
        if (d.DataType == otString && (OCIIsTimeStampCode(d.ServerType) || byName)) {
            if (!yearSignPlaces) {
                const auto formats = Database()->SessionTimeStampFormats();
                yearSignPlaces.emplace(OCIYearSignPlace(formats.timeStamp),
                                       OCIYearSignPlace(formats.zoned));
            }
            const bool zoned = byName ? *named : OCIIsZonedTimeStampCode(d.ServerType);
            v->YearSignAt = zoned ? yearSignPlaces->second : yearSignPlaces->first;
        }
        m_store->AddVariable(v.get());
        m_columns.push_back(std::move(v));
    }
}

void TOCIStatementDataSet::InternalUnprepare()
{
    m_cursorStatement.reset();
    m_resultHandle = nullptr;
    m_statement.reset();
}

void TOCIStatementDataSet::UnprepareStatement()
{
    try {
        SetNestedActive(false);
        UnbindParams();
    } catch (const std::exception &e) {
        OCIHandleException(e);
    }
    m_store.reset();
    m_columns.clear();
    try {
        InternalUnprepare();
    } catch (const std::exception &e) {
        OCIHandleException(e);
    }
    m_resultHandle = nullptr;
    m_statement.reset();
    m_handedOverCursor.reset();
}

void TOCIStatementDataSet::OpenInfo()
{
    Prepare();
    if (!m_store)
        Error(kNoResultSet);
}

void TOCIStatementDataSet::OpenData()
{
    Busy busy(Database());
    Prepare();
    if (!m_statement)
        throw db::EAbort();
    if (!m_store)
        Error(kNoRowStore);
    RowsProcessed = -1;
    BeginExec();
    try {
        SetNestedActive(false);
        BindParams(true);
        if (!m_store->GetActive())
            m_store->Open(m_resultHandle, Database()->Service(), FetchParams().RowsetSize(),
                          FetchParams().FetchExact(), Unidirectional());
        SetNestedActive(true);
    } catch (...) {
        EndExec();
        throw;
    }
}

void TOCIStatementDataSet::CloseData()
{
    if (TOCIUpdateObject *u = GetUpdateObject()) {
        if (auto *s = dynamic_cast<TOCIUpdateSQL *>(u))
            s->Disconnect();
    }
    SetNestedActive(false);
    if (m_store && m_store->GetActive() && !KeepsRowStore()) {
        Busy busy(Database());
        m_store->Close();
    }
}

bool TOCIStatementDataSet::Execute(int times, int offset)
{
    CheckInactive();
    AttachConnection();
    TOCIExecAction action = eaExitFailure;
    {
        Busy busy(Database());
        struct Done {
            TOCIStatementDataSet *self;
            ~Done()
            {
                self->EndExec();
                self->BumpOpenCount();
            }
        };
        try {
            Prepare();
            if (m_store || !m_statement)
                Error(kReturnsRows);
            RowsProcessed = -1;
            BeginExec();
            Done done{this};
            SetNestedActive(false);
            BindParams(false);
            const int iterations = times > 0 ? times : 1;
            auto addRows = [this] {
                const int n = int(m_statement->RowCount());
                RowsProcessed = RowsProcessed == -1 ? n : RowsProcessed + n;
            };
            do {
                action = eaExitSuccess;
                try {
                    m_statement->Execute(Database()->Service(), iterations, offset, false, false);
                    addRows();
                } catch (const EOCINativeError &e) {
                    const int before = RowsProcessed == -1 ? 0 : RowsProcessed;
                    addRows();
                    action = eaReRaise;
                    offset += RowsProcessed - before;
                    if (OnExecError)
                        OnExecError(this, times, offset, e, action);
                    switch (action) {
                    case eaFail:
                        Error(kExecFailed);
                    case eaAbort:
                        throw db::EAbort();
                    case eaSkip:
                        ++offset;
                        break;
                    case eaApplied:
                        ++offset;
                        RowsProcessed = (RowsProcessed == -1 ? 0 : RowsProcessed) + 1;
                        break;
                    case eaReRaise:
                        throw;
                    default:
                        break;
                    }
                    if (action != eaRetry && action != eaExitSuccess && action != eaExitFailure)
                        action = eaRetry;
                    if (offset >= iterations)
                        action = eaExitSuccess;
                }
            } while (action != eaExitSuccess && action != eaExitFailure);
            if (action == eaExitSuccess)
                SetNestedActive(true);
        } catch (...) {
            DetachConnection();
            throw;
        }
    }
    DetachConnection();
    return action == eaExitSuccess;
}

bool TOCIStatementDataSet::CompareRecord(TOCIDataSet *other, db::TDataSetState ownKind,
                                         db::TDataSetState otherKind)
{
    auto valueOf = [](const db::TField *f, db::TDataSetState kind) {
        switch (kind) {
        case db::dsOldValue:
            return f->OldValue();
        case db::dsNewValue:
            return f->NewValue();
        default:
            return f->Value();
        }
    };
    for (int i = 0; i < Fields().Count(); ++i) {
        const db::TField *f = Fields()[i];
        if (f->FieldKind != db::fkData)
            continue;
        switch (GetFieldODataType(f->FieldNo)) {
        case otLong:
        case otLongRaw:
        case otCLOB:
        case otBLOB:
        case otCFile:
        case otBFile:
            continue;
        default:
            break;
        }
        const db::TField *o = other->FindField(f->FieldName);
        if (!o)
            continue;
        if (!OCIVarEqual(valueOf(f, ownKind), valueOf(o, otherKind)))
            return false;
    }
    return true;
}

} // namespace vn::access
