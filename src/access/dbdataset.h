#pragma once

#include "access/dbfields.h"
#include "access/dbtypes.h"

#include <QIODevice>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace vn::db {

// One record buffer of the dataset's ring. Datasets that need more per
// buffer derive from it and create theirs in AllocRecordBuffer.
struct TRecordBuffer
{
    virtual ~TRecordBuffer() = default;
    std::vector<QVariant> values; // data fields by FieldNo - 1
    std::vector<QVariant> calc;   // calculated and lookup fields by CalcIndex
    TBookmark bookmark;
    TBookmarkFlag bookmarkFlag = bfCurrent;
    TUpdateStatus updateStatus = usUnmodified;
    int recNo = -1;
};

using TDataSetNotifyEvent = std::function<void(TDataSet *)>;
using TFilterRecordEvent = std::function<void(TDataSet *, bool &accept)>;

// The navigation, editing and notification machinery that every dataset of
// the program shares. A descendant supplies the records through the
// protected Internal* and GetRecord protocol; the base keeps a ring of record
// buffers that its data links (grids) look at, and raises the Before/After
// events around each operation.
class TDataSet
{
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet &) = delete;
    TDataSet &operator=(const TDataSet &) = delete;

    QString Name;

    // Open and close
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool value);
    TDataSetState State() const { return m_state; }
    void CheckActive() const;
    void CheckInactive() const;

    // Navigation
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return m_active_empty(); }
    virtual void Resync(TResyncMode mode);
    void CursorPosChanged() { m_currentRecord = -1; }
    void UpdateCursorPos();
    void CheckBrowseMode();
    virtual bool IsSequenced() const { return true; }

    // Bookmarks
    TBookmark Bookmark() const;
    void SetBookmark(const TBookmark &bookmark);
    void GotoBookmark(const TBookmark &bookmark) { SetBookmark(bookmark); }
    virtual bool BookmarkValid(const TBookmark &bookmark) const;
    // <0, 0, >0; an empty bookmark sorts first and two empty ones are equal.
    virtual int CompareBookmarks(const TBookmark &a, const TBookmark &b) const;

    virtual int RecNo() const { return -1; }
    virtual void SetRecNo(int) {}
    virtual int RecordCount() const { return -1; }

    // Editing
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    void InsertRecord(const QVariantList &values) { InsertOrAppendRecord(values, false); }
    void AppendRecord(const QVariantList &values) { InsertOrAppendRecord(values, true); }
    bool Modified() const { return m_modified; }
    bool CanModify() const { return GetCanModify(); }
    // Runs `writes` (several records' posts and deletes) as one write, in
    // one call of AroundWrite; a dataset that writes to a server makes it
    // one save there.
    virtual void WriteBatch(const std::function<void()> &writes);
    // Wraps each write of records to where they are kept (a post, a delete,
    // a batch, and each write inside a batch, within the batch's call): the
    // host's place to stay answering while a write waits.
    std::function<void(const std::function<void()> &write)> AroundWrite;
    virtual TUpdateStatus UpdateStatus() const;
    void UpdateRecord();

    // Fields
    TFieldDefs &FieldDefs() { return m_fieldDefs; }
    const TFieldDefs &FieldDefs() const { return m_fieldDefs; }
    TFields &Fields() { return m_fields; }
    const TFields &Fields() const { return m_fields; }
    TField *FindField(const QString &name) const { return m_fields.FindField(name); }
    TField *FieldByName(const QString &name) const { return m_fields.FieldByName(name); }
    // Adds a field of a given kind to a closed dataset (persistent fields).
    TField *AddField(std::unique_ptr<TField> field);
    bool DefaultFields() const { return m_defaultFields; }
    virtual std::unique_ptr<QIODevice> CreateBlobStream(TField *field, TBlobStreamMode mode);
    QVariant FieldValues(const QString &names) const;

    // Values through the current state's buffer. Used by TField.
    QVariant GetFieldValue(const TField *field) const;
    void SetFieldValue(TField *field, const QVariant &value);
    QVariant GetStateFieldValue(TDataSetState state, const TField *field) const;
    void SetStateFieldValue(TDataSetState state, TField *field, const QVariant &value);
    // Brings a field's value into the form the dataset stores (toNative) or
    // back. By default the field converts toward the store and values come
    // back as stored.
    virtual QVariant DataConvert(const TField *field, const QVariant &value, bool toNative) const;

    // Filtering and searching
    QString Filter() const { return m_filterText; }
    virtual void SetFilterText(const QString &text);
    bool Filtered() const { return m_filtered; }
    virtual void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    virtual void SetFilterOptions(TFilterOptions value);
    bool FindFirst() { return FindRecord(true, true); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool FindLast() { return FindRecord(true, false); }
    bool Found() const { return m_found; }
    virtual bool FindRecord(bool restart, bool goForward);
    // Key field names separated by ";"; values one per key field (a list
    // for several). The base scans the records; descendants may do better.
    virtual bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options);
    virtual QVariant Lookup(const QString &keyFields, const QVariant &keyValues,
                            const QString &resultFields);

    // Controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Master-detail: the source this dataset follows, if any.
    virtual TDataSource *DataSource() const { return nullptr; }
    // True when following the chain of masters from this dataset reaches
    // `source`'s dataset back again.
    bool IsLinkedTo(const TDataSource *source) const;

    // Buffers as the data links see them
    int BufferCount() const { return m_bufferCount; }
    int ActiveRecord() const { return m_activeRecord; }
    int BufferedRecordCount() const { return m_recordCount; }
    TRecordBuffer *ActiveBuffer() const;
    TRecordBuffer *Buffer(int index) const { return m_buffers.at(size_t(index)).get(); }
    // The record a data link looks at while it reads a row other than the
    // active one (grids paint every visible row this way).
    void SetActiveRecord(int index);

    bool AutoCalcFields = true;

    // Events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TFilterRecordEvent OnFilterRecord;

    // Sends a notification to the data sources and their links.
    void DataEvent(TDataEvent event, qintptr info = 0);

protected:
    // Record protocol for descendants
    virtual std::unique_ptr<TRecordBuffer> AllocRecordBuffer();
    virtual void InternalInitRecord(TRecordBuffer *buffer);
    virtual TGetResult GetRecord(TRecordBuffer *buffer, TGetMode mode, bool doCheck) = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() {}
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalSetToRecord(TRecordBuffer *buffer);
    virtual void InternalGotoBookmark(const TBookmark &bookmark);
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalPost();
    virtual void InternalCancel() {}
    virtual void InternalDelete();
    virtual void InternalRefresh() {}
    virtual void InternalAddRecord(TRecordBuffer *buffer, bool append);
    virtual void InternalHandleException() { throw; }
    virtual bool GetCanModify() const { return true; }
    virtual void CheckBiDirectional() const {}

    // Field data in a buffer. The base keeps data values in buffer->values.
    virtual bool GetFieldData(const TField *field, const TRecordBuffer *buffer, QVariant &value) const;
    virtual void SetFieldData(TField *field, TRecordBuffer *buffer, const QVariant &value);

    virtual TBookmark GetBookmarkData(const TRecordBuffer *buffer) const { return buffer->bookmark; }
    virtual void SetBookmarkData(TRecordBuffer *buffer, const TBookmark &bookmark) { buffer->bookmark = bookmark; }
    virtual TBookmarkFlag GetBookmarkFlag(const TRecordBuffer *buffer) const { return buffer->bookmarkFlag; }
    virtual void SetBookmarkFlag(TRecordBuffer *buffer, TBookmarkFlag flag) { buffer->bookmarkFlag = flag; }

    // Calculated fields
    virtual void GetCalcFields(TRecordBuffer *buffer);
    virtual void ClearCalcFields(TRecordBuffer *buffer);
    virtual void CalculateFields(TRecordBuffer *buffer);

    // The buffer whose values a field reads and writes in the current state.
    virtual TRecordBuffer *GetActiveRecBuf() const;
    // Values shown in the temporary states dsOldValue, dsCurValue and
    // dsNewValue; the base shows the active buffer for all of them.
    virtual TRecordBuffer *GetStateBuffer(TDataSetState state) const;
    // Record filter for descendants that filter while they fetch.
    bool RecordAccepted(TRecordBuffer *buffer);
    virtual bool HasFilter() const { return m_filtered && static_cast<bool>(OnFilterRecord); }
    // The verdict on the record in the filter buffer (state dsFilter); the
    // base asks OnFilterRecord. Descendants with filters of their own
    // override it together with HasFilter.
    virtual bool FilterRecord(TRecordBuffer *buffer);
    // Event hooks around posting and calculating, for descendants that
    // check or compute values of their own first.
    virtual void DoBeforePost();
    virtual void DoOnCalcFields();
    // Before an insert or append touches the buffers; a refusal here leaves
    // the dataset as it was.
    virtual void DoBeforeInsert();
    // After the dataset has opened, before AfterOpen.
    virtual void DoAfterOpen();

    void SetState(TDataSetState value);
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    void SetModified(bool value) { m_modified = value; }
    void SetFound(bool value) { m_found = value; }
    void SetBof(bool value) { m_bof = value; }
    void SetEof(bool value) { m_eof = value; }
    TRecordBuffer *CalcBuffer() const { return m_calcBuffer; }
    TRecordBuffer *TempBuffer() const { return m_buffers.empty() ? nullptr : m_buffers.back().get(); }
    void ClearBuffers();
    void CheckRequiredFields();
    void CheckOperation(const std::function<void()> &operation);
    // Runs a write inside AroundWrite.
    void RunWrite(const std::function<void()> &write);
    // Creates default fields from the field definitions.
    void CreateFields();
    void DestroyFields();
    void BindFields(bool binding);
    int CalcFieldsCount() const { return m_calcCount; }
    virtual void DoOnNewRecord();
    virtual void InitRecord(TRecordBuffer *buffer);
    void CheckFieldList() const;

private:
    friend class TDataSource;
    friend class TDataLink;
    friend class TField;

    void OpenCursor();
    void CloseCursor();
    void SetBufListSize(int value);
    void SetBufferCount(int value);
    void UpdateBufferCount();
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void ActivateBuffers();
    void MoveBuffer(int curIndex, int newIndex);
    void SetCurrentRecord(int index);
    void BeginInsertAppend();
    void EndInsertAppend();
    void InsertOrAppendRecord(const QVariantList &values, bool append);
    void Fire(const TDataSetNotifyEvent &event) { if (event) event(this); }
    bool m_active_empty() const { return Active() && m_recordCount == 0 && m_state != dsInsert; }
    void NotifyLinks(TDataEvent event, qintptr info);
    QList<TField *> FieldList(const QString &names) const;
    QVariant BufferValue(const TField *field, const TRecordBuffer *buffer) const;
    TRecordBuffer *ScanForKeys(const QList<TField *> &fields, const QVariantList &values,
                               TLocateOptions options);

    TDataSetState m_state = dsInactive;
    TDataSetState m_disableState = dsInactive;
    int m_disableCount = 0;
    TDataEvent m_enableEvent = deLayoutChange;
    bool m_pendingEnableEvent = false;
    std::vector<std::unique_ptr<TRecordBuffer>> m_buffers; // m_bufferCount + 1; the last is spare
    std::unique_ptr<TRecordBuffer> m_calcBufferOwned;
    TRecordBuffer *m_calcBuffer = nullptr;
    int m_bufferCount = 0;
    int m_recordCount = 0;
    int m_activeRecord = 0;
    int m_currentRecord = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    bool m_found = false;
    bool m_defaultFields = false;
    bool m_filtered = false;
    QString m_filterText;
    TFilterOptions m_filterOptions = 0;
    int m_calcCount = 0;
    TFieldDefs m_fieldDefs;
    TFields m_fields;
    std::vector<TDataSource *> m_dataSources;
};

} // namespace vn::db
