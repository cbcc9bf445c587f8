#pragma once

// The dataset engine of the access layer: the platform dataset's record
// protocol over the row store, with each change written through the update
// object or the OnUpdateRecord event, and the statement datasets that open
// the row store over a prepared statement.

#include "access/dbdataset.h"
#include "access/odoraDatabase.h"
#include "access/odoraFetch.h"
#include "access/odoraFields.h"
#include "access/odoraFilterHost.h"
#include "access/odoraFormat.h"
#include "access/odoraRowStore.h"
#include "access/odoraStatement.h"
#include "access/odoraUpdateSQL.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace vn::access
{

class TOCIDataSet;
class TOCIQuery;
class TOCIDataSetSender;

enum TOCIRecordCountMode { cmFetched, cmExactOnOpen, cmExactAllways };
enum TOCICachedUpdatesArea { caDefault, caDataSet, caDatabase };

using TOCIUpdateRecordEvent =
    std::function<void(db::TDataSet *dataSet, TOCISQLKind kind, TOCIUpdateAction &action)>;
using TOCIUpdateErrorEvent = std::function<void(TOCIDataSet *dataSet, const std::exception &e,
                                                TOCISQLKind kind, TOCIUpdateAction &action)>;
// An error or warning of one of the dataset's own server calls; the handler
// may keep, replace or clear (reset) it. A cleared error is not raised.
using TOCIDataSetErrorEvent =
    std::function<void(TOCIDataSet *sender, std::unique_ptr<EOCIErrorBase> &error)>;

// Controls of a dataset are disabled while this lives (re-opens that
// should not show the closed state).
class TOCIControlsDisabled
{
public:
    explicit TOCIControlsDisabled(db::TDataSet *dataSet) : m_dataSet(dataSet)
    {
        m_dataSet->DisableControls();
    }
    ~TOCIControlsDisabled() { m_dataSet->EnableControls(); }
    TOCIControlsDisabled(const TOCIControlsDisabled &) = delete;
    TOCIControlsDisabled &operator=(const TOCIControlsDisabled &) = delete;

private:
    db::TDataSet *m_dataSet;
};

// One record buffer: its own work row in the store, the stored row it shows
// and where its values live (0 the stored row, 1 an edit copy in the work
// row, 2 a new record in the work row).
struct TOCIRecordBuffer : db::TRecordBuffer {
    ~TOCIRecordBuffer() override;
    TOCIRowRef work;
    TOCIBookmark row;
    quint8 content = 0;
    TOCICursor *store = nullptr;
    std::weak_ptr<int> storeAlive;
};

class TOCIDataSet : public db::TDataSet,
                    public TOCIUpdateSQLTarget,
                    public TOCIBlobHost,
                    public TOCIDatabaseClient,
                    public TOCISettingsOwner
{
public:
    TOCIDataSet();
    ~TOCIDataSet() override;

    // The connection the dataset uses; found by DatabaseName on attaching.
    TOCICustomDatabase *Database() const { return m_database; }
    QString DatabaseName() const { return m_databaseName; }
    // Refused while attached; the connection is looked up again (none when
    // no connection is registered under the name yet).
    void SetDatabaseName(const QString &name);
    // The manager whose transaction the dataset's statements run in; it
    // becomes the connection's manager when a statement runs.
    TOCITransactionManager *TransactionManager() const { return m_transactionManager.data(); }
    virtual void SetTransactionManager(TOCITransactionManager *manager);

    TOCIFetchParams &FetchParams() { return *m_fetchParams; }
    TOCIDataFormat &DataFormat() { return *m_dataFormat; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);
    TOCISQLKinds AllowedOperations = skAllKinds;
    bool DisconnectableDataSet = false;
    TOCIRecordCountMode RecordCountMode = cmFetched;
    bool Unidirectional() const { return m_unidirectional; }
    void SetUnidirectional(bool value);
    QString KeyFields() const { return m_keyFields; }
    int RowIdFieldNo() const { return m_rowIdFieldNo; }
    bool HasLobColumns() const { return m_hasLobColumns; }
    int OpenCount() const { return m_openCount; }
    int AttachCount() const { return m_attachCount; }
    TOCICursor *Cursor() const { return m_store.get(); }
    const TOCIFieldDefs &FieldDefList() const { return m_fieldDefList; }
    TOCISQLKind CurrentUpdateKind() const { return m_currentUpdateKind; }

    TOCIUpdateObject *UpdateObject() const { return m_updateObject; }
    void SetUpdateObject(TOCIUpdateObject *value);
    virtual TOCIUpdateObject *GetUpdateObject() const { return m_updateObject; }
    void SetOnUpdateRecord(TOCIUpdateRecordEvent event);
    void SetOnUpdateError(TOCIUpdateErrorEvent event);

    db::TDataSetNotifyEvent BeforeRecordCount, AfterRecordCount;
    bool UpdateToCommitFlag = false;
    TOCIDataSetErrorEvent OnError, OnWarning;
    // The component that stands for the dataset as the sender of its
    // statements' errors and warnings; the connection hands them back here.
    QObject *ErrorSender() const;

    // A BCD value keeps its 8-byte amount both ways; other types convert as
    // their fields do.
    QVariant DataConvert(const db::TField *field, const QVariant &value,
                         bool toNative) const override;
    // Gives the old version of the current record fresh LOB locators, into
    // which a refresh reads the server's.
    void AttachOldLobLocators();
    // The row-lock mark of the row being applied while the store applies,
    // else of the active buffer's stored row; a record being inserted keeps
    // its mark until its row exists.
    bool GetRowLocked();
    void SetRowLocked(bool value);
    bool GetApplyingUpdates() const { return m_store && m_store->Applying(); }

    // TDataSet
    int RecordCount() const override;
    int RecNo() const override;
    // A record number the row store cannot reach moves nothing.
    void SetRecNo(int value) override;
    // Settles the row store on the nearest visible row first.
    void Resync(db::TResyncMode mode) override;
    bool IsSequenced() const override;
    bool BookmarkValid(const db::TBookmark &bookmark) const override;
    int CompareBookmarks(const db::TBookmark &a, const db::TBookmark &b) const override;
    db::TUpdateStatus UpdateStatus() const override;
    std::unique_ptr<QIODevice> CreateBlobStream(db::TField *field,
                                                db::TBlobStreamMode mode) override;

    TOCIVarDataType GetFieldODataType(int fieldNo) const;
    int GetFieldODataSize(int fieldNo) const;
    // What the server described of a data field's column; null for others.
    const TOCIFieldDef *FieldDefOf(const db::TField *field) const;
    // Text columns that hold a timestamp as the session writes it (a
    // TO_CHAR without a format), by their name, true for one WITH TIME
    // ZONE: their signed year's blank goes at the fetch, as for timestamps
    // fetched as text. Taken at the next prepare.
    void SetTimeStampTextColumns(const QHash<QString, bool> &zonedByName)
    {
        m_timeStampTextColumns = zonedByName;
    }
    bool GetUpdatesPending() const { return m_store && m_store->UpdatesPending(); }
    // Cached updates: changes are kept in the row store until applied.
    bool CachedUpdates() const { return m_cachedUpdates; }
    void SetCachedUpdates(bool value);
    TOCICachedUpdatesArea CachedUpdatesArea() const { return m_cachedArea; }
    void SetCachedUpdatesArea(TOCICachedUpdatesArea value);
    void ApplyUpdates();
    void CommitUpdates();
    void CancelUpdates();
    void RefreshRecord();
    // One save on the server: a savepoint before the first write, each
    // write's commit held back to the end. When a write fails (or is
    // stopped) they are all rolled back to the savepoint, the transaction's
    // earlier work kept, and the rows read again.
    void WriteBatch(const std::function<void()> &writes) override;
    // The exact number of records; -1 when not known yet.
    int ExactRecordCount() const { return m_exactRecordCount; }
    virtual void Disconnect() { Close(); }

    // Provider operations: a provider reads, writes and executes through the
    // dataset and its connection.
    TOCIProviderSupport &Provider() { return *m_provider; }
    bool PSInTransaction() const { return m_provider->PSInTransaction(); }
    void PSStartTransaction() { m_provider->PSStartTransaction(); }
    void PSEndTransaction(bool commit) { m_provider->PSEndTransaction(commit); }
    // Runs a statement in the dataset's connection and transaction. With
    // resultSet the statement is opened as a query handed back there and the
    // answer is -1; without, the rows processed.
    int PSExecuteStatement(const QString &sql, const db::TParams &params,
                           std::unique_ptr<TOCIQuery> *resultSet = nullptr);
    QString PSGetQuoteChar() const { return m_provider->PSGetQuoteChar(); }
    virtual QString PSGetTableName() const { return {}; }
    bool PSIsSQLBased() const { return true; }
    bool PSIsSQLSupported() const { return true; }
    void PSReset() { m_provider->PSReset(); }
    bool PSUpdateRecord(TUpdateKind kind, db::TDataSet *delta);
    EUpdateError PSGetUpdateException(const std::exception &error, std::exception_ptr original,
                                      const EUpdateError *previous) const
    {
        return m_provider->PSGetUpdateException(error, std::move(original), previous);
    }

    // TOCIUpdateTarget / TOCIUpdateSQLTarget
    TOCICursor *UpdateRowStore() override { return m_store.get(); }
    const void *UpdateBufferRow() override;
    bool UpdateRowLocked(bool &locked) override;
    void SetUpdateRowLocked(bool locked) override;
    void CheckUpdateHandling() override { CheckUpdateState(); }
    void UpdateObjectGone(TOCIUpdateObject *object) override;
    db::TDataSet *UpdateDataSet() override { return this; }
    TOCICustomDatabase *UpdateDatabase() override { return m_database; }
    TOCIVarDataType UpdateFieldType(const db::TField *field, int &size) override;
    // A batch commits once, at its end.
    bool UpdateToCommit() override { return UpdateToCommitFlag && !m_inBatch; }
    void *UpdateFieldHandle(const db::TField *field) override;
    void UpdatePointLobsAtOldRow() override { AttachOldLobLocators(); }

    // TOCIBlobHost
    bool BlobActive() const override { return Active(); }
    db::TDataSetState BlobState() const override { return State(); }
    TOCICursor *BlobRowStore() override { return m_store.get(); }
    const void *BlobRow() override;
    int BlobColumn(const db::TField *field) override;
    TOCIService *BlobService() override;
    void BlobFieldChanged(db::TField *field) override;

    // TOCIDatabaseClient
    void DisconnectFromDatabase() override { Disconnect(); }
    bool Disconnectable() const override { return DisconnectableDataSet; }
    int OpenExecCount() const override { return m_openCount; }
    bool ClientActive() const override { return Active(); }
    void DatabaseFreed(TOCICustomDatabase *database) override;
    void DoError(std::unique_ptr<EOCIErrorBase> &error) override;
    void DoWarning(std::unique_ptr<EOCIErrorBase> &error) override;

    // TOCISettingsOwner
    const TOCIFetchParams *InheritedFetchParams() const override;
    const TOCIDataFormat *InheritedDataFormat() const override;
    bool IsDataSetOwner() const override { return true; }

protected:
    // Raises EOCIDBError with the dataset's name as prefix.
    [[noreturn]] void Error(const char *text) const;

    // Descendants open and close the row store.
    virtual void OpenInfo() = 0;
    virtual void OpenData() = 0;
    virtual void CloseData() = 0;
    // Counts the records exactly; by default by walking the rows.
    virtual int CountRecordsExact();
    int CountByWalking();
    virtual void BeginExec();
    virtual void EndExec() {}
    void DoAfterOpen() override;

    void AttachConnection();
    void DetachConnection();
    void CheckUpdateState();
    void CheckAllowed(TOCISQLKind kind) const;
    void ApplyWithRetry(TOCISQLKind kind, quint8 options);
    void DoUpdateRecord(TOCISQLKind kind, TOCIUpdateAction &action, quint8 options);
    void ApplyRowError(const std::exception &e, TOCIUpdateAction &action);
    void ApplyRow(TOCIUpdateAction &action);
    void SetDatabaseNameValue(const QString &name) { m_databaseName = name; }
    void SetDatabase(TOCICustomDatabase *database) { m_database = database; }
    void BumpOpenCount() { ++m_openCount; }

    // The row store of the open result, created by the descendants.
    std::unique_ptr<TOCIDeadCursor> m_store;
    TOCIFieldDefs m_fieldDefList;
    QHash<QString, bool> m_timeStampTextColumns;

    // TDataSet protocol
    std::unique_ptr<db::TRecordBuffer> AllocRecordBuffer() override;
    void InternalInitRecord(db::TRecordBuffer *buffer) override;
    db::TGetResult GetRecord(db::TRecordBuffer *buffer, db::TGetMode mode, bool doCheck) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override;
    void InternalInitFieldDefs() override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalGotoBookmark(const db::TBookmark &bookmark) override;
    void InternalEdit() override;
    void DoBeforeInsert() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalRefresh() override;
    bool GetCanModify() const override;
    void CheckBiDirectional() const override;
    bool GetFieldData(const db::TField *field, const db::TRecordBuffer *buffer,
                      QVariant &value) const override;
    void SetFieldData(db::TField *field, db::TRecordBuffer *buffer, const QVariant &value) override;
    db::TBookmark GetBookmarkData(const db::TRecordBuffer *buffer) const override;
    void SetBookmarkData(db::TRecordBuffer *buffer, const db::TBookmark &bookmark) override;

private:
    struct Busy;
    const void *RowOfBuffer(const db::TRecordBuffer *buffer) const;
    void BuildKeyFields();
    void ApplyCachedMode();
    // The active buffer's work row (leading to its stored row); null when
    // the dataset shows no record.
    TOCIRowRef BufferWorkRow() const;
    TOCIRowRef LockRow();
    bool LockingNewRecord() const;
    // The filters' verdict on the row the store is applying.
    bool AcceptsRowBeingApplied();

    TOCICustomDatabase *m_database = nullptr;
    QString m_databaseName;
    QPointer<TOCITransactionManager> m_transactionManager;
    std::unique_ptr<TOCIFetchParams> m_fetchParams;
    std::unique_ptr<TOCIDataFormat> m_dataFormat;
    std::shared_ptr<int> m_storeAlive;
    int m_attachCount = 0;
    int m_openCount = 0;
    int m_rowIdFieldNo = -1;
    mutable int m_exactRecordCount = -1;
    bool m_hasLobColumns = false;
    bool m_readOnly = false;
    bool m_inBatch = false;
    bool m_unidirectional = false;
    bool m_destroying = false;
    bool m_cachedUpdates = false;
    bool m_insertLocking = false;   // the lock of a record about to be inserted
    bool m_newRecordLocked = false; // the lock mark of the record being inserted
    TOCICachedUpdatesArea m_cachedArea = caDefault;
    QString m_keyFields;
    TOCIUpdateObject *m_updateObject = nullptr;
    TOCIUpdateRecordEvent m_onUpdateRecord;
    TOCIUpdateErrorEvent m_onUpdateError;
    TOCISQLKind m_currentUpdateKind = skLock;
    std::unique_ptr<TOCIProviderSupport> m_provider;
    int m_providerAttaches = 0; // transactions started through the provider
    std::unique_ptr<TOCIDataSetSender> m_sender;

    friend class TOCIStatementDataSet;
};

class TOCICustomDataSet : public TOCIDataSet
{
};

class TOCICustomWrappedDataSet : public TOCICustomDataSet
{
};

enum TOCIExecAction {
    eaFail,
    eaAbort,
    eaSkip,
    eaRetry,
    eaApplied,
    eaReRaise,
    eaExitSuccess,
    eaExitFailure
};
class TOCIStatementDataSet;
using TOCIExecErrorEvent = std::function<void(TOCIStatementDataSet *sender, int times, int offset,
                                              const std::exception &e, TOCIExecAction &action)>;
using TOCINotifyEvent2 = std::function<void(TOCIDataSet *)>;

// A fetched result with everything it needs to go on fetching: the row
// store, its column variables, their field definitions and the statement
// it reads. A nested dataset parks it in its master's row between opens.
struct TOCIResultSet : TOCIRowObject {
    ~TOCIResultSet() override;
    std::unique_ptr<TOCIStatement> statement;
    std::vector<std::unique_ptr<TOCIVariable>> columns;
    std::unique_ptr<TOCIDeadCursor> store;
    TOCIFieldDefs defs;
};

// A dataset bound to one prepared statement, with named filters, record and
// field constraints and default expressions.
class TOCIStatementDataSet
    : public TOCIConstraintHost<TOCIFilterHost<TOCICustomWrappedDataSet>>
{
public:
    TOCIStatementDataSet();
    ~TOCIStatementDataSet() override;

    bool Prepared() const { return m_prepared; }
    void SetPrepared(bool value);
    void Prepare() { SetPrepared(true); }
    void UnPrepare() { SetPrepared(false); }
    // A window sets up its queries before it knows their connection: between
    // BeginLoading and Loaded the settings may come in any order, and a
    // preparation asked for meanwhile waits in PreparedWanted.
    void BeginLoading() { m_loading = true; }
    virtual void Loaded();
    bool Loading() const { return m_loading; }
    bool PreparedWanted = false;
    // OCI's statement type of the prepared statement (1 SELECT ... 9 DECLARE).
    int GetStatementType();
    // Runs a statement that returns no rows; false when an error was answered
    // with something other than success.
    bool Execute(int times = 0, int offset = 0);
    int RowsProcessed = -1;

    TOCINotifyEvent2 BeforePrepare, AfterPrepare, BeforeUnprepare, AfterUnprepare;
    TOCIExecErrorEvent OnExecError;

    TOCIStatement *Statement() const { return m_statement.get(); }
    TOCIStatement *ResultHandle() const { return m_resultHandle; }
    void Disconnect() override;
    // True when every data field that Other also has (by name), LONG and
    // LOB columns aside, holds an equal value; each side's values are its
    // old (dsOldValue), new (dsNewValue) or current ones (any other state).
    bool CompareRecord(TOCIDataSet *other, db::TDataSetState ownKind,
                       db::TDataSetState otherKind);
    // A statement prepared for one manager's connection is released.
    void SetTransactionManager(TOCITransactionManager *manager) override;

protected:
    virtual void InternalPrepare() {}
    virtual void InternalUnprepare();
    virtual void BindParams(bool /*executeBlock*/) {}
    virtual void UnbindParams() {}
    virtual QString GetSQLText() { return {}; }
    // Opens or closes the datasets that read this one's cursors.
    virtual void SetNestedActive(bool /*value*/) {}
    // The select list of the result is described by the statement itself;
    // a cursor handed over from elsewhere is not.
    virtual bool DescribesResult() const { return true; }
    // A row store parked elsewhere stays open when the dataset closes.
    virtual bool KeepsRowStore() const { return false; }

    void OpenInfo() override;
    void OpenData() override;
    void CloseData() override;

    void PrepareStatement();
    void UnprepareStatement();
    void EndLoading() { m_loading = false; }

    std::unique_ptr<TOCIStatement> m_statement;
    std::unique_ptr<TOCIStatement> m_cursorStatement; // a REF CURSOR result
    TOCIStatement *m_resultHandle = nullptr;
    // A result given by a nested dataset's master; it becomes the row store.
    std::unique_ptr<TOCIResultSet> m_handedOverCursor;
    std::vector<std::unique_ptr<TOCIVariable>> m_columns;

private:
    bool m_prepared = false;
    bool m_loading = false;
};

} // namespace vn::access
