#include "access/dbdataset.h"

#include "access/dberrors.h"
#include "access/dblink.h"

#include <QBuffer>

#include <algorithm>

namespace vn::db {

namespace {

// Runs a cleanup when the scope ends, also by an exception.
template <typename F>
class Finally
{
public:
    explicit Finally(F f) : m_f(std::move(f)) {}
    ~Finally() noexcept(false) { m_f(); }
    Finally(const Finally &) = delete;
    Finally &operator=(const Finally &) = delete;

private:
    F m_f;
};

const QString kDataSetClosed = QStringLiteral("閉じたデータセットに対してこの操作はできません。");
const QString kDataSetOpen = QStringLiteral("開いているデータセットに対してこの操作はできません。");
const QString kDataSetReadOnly = QStringLiteral("読み取り専用のデータセットは変更できません。");
const QString kNotEditing = QStringLiteral("データセットが編集モードではありません。");
const QString kDataSetEmpty = QStringLiteral("空のデータセットに対してこの操作はできません。");
const QString kRecordNotFound = QStringLiteral("レコードが見つかりません。");
const QString kFieldRequired = QStringLiteral("項目 '%1' には値が必要です。");
const QString kNoBookmarks = QStringLiteral("このデータセットではブックマークを使用できません。");
const QString kNotSupported = QStringLiteral("このデータセットではこの操作はサポートされていません。");

bool textEqual(const QString &a, const QString &b, bool caseInsensitive, bool partial)
{
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (partial)
        return a.startsWith(b, cs);
    return a.compare(b, cs) == 0;
}

// Writes the field on Close (or destruction) when it was opened for writing.
class BlobBufferStream : public QBuffer
{
public:
    BlobBufferStream(TField *field, TBlobStreamMode mode) : m_field(field), m_mode(mode)
    {
        if (mode != bmWrite)
            m_data = field->AsBytes();
        setBuffer(&m_data);
        QBuffer::open(mode == bmRead ? QIODevice::ReadOnly : QIODevice::ReadWrite);
    }
    ~BlobBufferStream() override
    {
        try {
            commit();
        } catch (...) {
            // A destructor cannot report; Close() is where callers see errors.
        }
    }
    void close() override
    {
        commit();
        QBuffer::close();
    }

private:
    void commit()
    {
        if (m_mode == bmRead || !m_dirty())
            return;
        m_committed = true;
        if (m_field->DataType() == ftMemo || m_field->DataType() == ftFmtMemo ||
            m_field->DataType() == ftOraClob)
            m_field->SetValue(QString::fromUtf8(m_data));
        else
            m_field->SetValue(m_data);
    }
    bool m_dirty() const { return !m_committed; }

    TField *m_field;
    TBlobStreamMode m_mode;
    QByteArray m_data;
    bool m_committed = false;
};

} // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet()
{
    for (TDataSource *source : m_dataSources) {
        source->m_dataSet = nullptr;
        source->m_state = dsInactive;
        for (TDataLink *link : source->m_links) {
            link->m_active = false;
            link->m_editing = false;
        }
    }
}

// ---- open and close -------------------------------------------------------

void TDataSet::SetActive(bool value)
{
    if (value == Active())
        return;
    if (value) {
        Fire(BeforeOpen);
        m_state = dsOpening;
        try {
            OpenCursor();
        } catch (...) {
            m_state = dsInactive;
            try {
                CloseCursor();
            } catch (...) {
            }
            throw;
        }
        m_state = dsInactive; // SetState below must see a change
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty())
            Fire(AfterScroll);
    } else {
        Fire(BeforeClose);
        SetState(dsInactive);
        CloseCursor();
        Fire(AfterClose);
    }
}

void TDataSet::Open()
{
    SetActive(true);
}

void TDataSet::Close()
{
    SetActive(false);
}

void TDataSet::OpenCursor()
{
    m_defaultFields = m_fields.Count() == 0;
    InternalOpen();
    if (m_defaultFields && m_fields.Count() == 0)
        CreateFields();
    BindFields(true);
    m_calcBufferOwned = AllocRecordBuffer();
    m_calcBuffer = m_calcBufferOwned.get();
    ClearBuffers();
    m_bufferCount = 0;
    SetBufListSize(1);
    UpdateBufferCount();
    if (m_bufferCount == 0)
        SetBufferCount(1);
    m_bof = true;
}

void TDataSet::CloseCursor()
{
    if (IsCursorOpen())
        InternalClose();
    BindFields(false);
    if (m_defaultFields)
        DestroyFields();
    m_buffers.clear();
    m_bufferCount = 0;
    m_calcBuffer = nullptr;
    m_calcBufferOwned.reset();
    ClearBuffers();
}

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(kDataSetClosed, Name);
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError(kDataSetOpen, Name);
}

void TDataSet::SetState(TDataSetState value)
{
    if (m_state == value)
        return;
    m_state = value;
    m_modified = false;
    DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState value)
{
    const TDataSetState saved = m_state;
    m_state = value;
    ++m_disableCount;
    return saved;
}

void TDataSet::RestoreState(TDataSetState value)
{
    m_state = value;
    --m_disableCount;
}

// ---- fields ---------------------------------------------------------------

TField *TDataSet::AddField(std::unique_ptr<TField> field)
{
    CheckInactive();
    field->m_dataSet = this;
    m_fields.m_fields.push_back(std::move(field));
    return m_fields.m_fields.back().get();
}

void TDataSet::CreateFields()
{
    for (int i = 0; i < m_fieldDefs.Count(); ++i) {
        const TFieldDef &def = m_fieldDefs.Items(i);
        auto field = CreateFieldOfType(def.DataType, def.Size);
        field->FieldName = def.Name;
        field->FieldNo = def.FieldNo;
        field->Required = def.Required;
        field->ReadOnly = (def.Attributes & faReadonly) != 0;
        field->Attributes = def.Attributes;
        field->m_dataSet = this;
        m_fields.m_fields.push_back(std::move(field));
    }
}

void TDataSet::DestroyFields()
{
    for (const auto &field : m_fields.m_fields)
        for (TDataSource *source : m_dataSources)
            for (TDataLink *link : source->Links())
                link->FieldRemoved(field.get());
    m_fields.m_fields.clear();
}

void TDataSet::BindFields(bool binding)
{
    m_calcCount = 0;
    for (const auto &field : m_fields.m_fields) {
        if (!binding) {
            field->m_calcIndex = -1;
            continue;
        }
        if (field->FieldKind == fkData) {
            const TFieldDef *def = m_fieldDefs.Find(field->FieldName);
            if (!def)
                DatabaseError(QStringLiteral("項目 '%1' が見つかりません").arg(field->FieldName), Name);
            field->FieldNo = def->FieldNo;
            field->m_calcIndex = -1;
        } else {
            field->FieldNo = 0;
            field->m_calcIndex = m_calcCount++;
        }
    }
}

void TDataSet::CheckFieldList() const
{
    if (m_fields.Count() == 0)
        DatabaseError(QStringLiteral("項目がありません。"), Name);
}

QList<TField *> TDataSet::FieldList(const QString &names) const
{
    QList<TField *> list;
    for (const QString &name : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        list.append(FieldByName(name.trimmed()));
    return list;
}

QVariant TDataSet::FieldValues(const QString &names) const
{
    const QList<TField *> list = FieldList(names);
    if (list.size() == 1)
        return list.first()->Value();
    QVariantList values;
    for (TField *f : list)
        values.append(f->Value());
    return values;
}

std::unique_ptr<TRecordBuffer> TDataSet::AllocRecordBuffer()
{
    auto buffer = std::make_unique<TRecordBuffer>();
    buffer->values.resize(size_t(m_fieldDefs.Count()));
    buffer->calc.resize(size_t(m_calcCount));
    return buffer;
}

void TDataSet::InternalInitRecord(TRecordBuffer *buffer)
{
    buffer->values.assign(size_t(m_fieldDefs.Count()), QVariant());
    buffer->bookmark.clear();
    buffer->updateStatus = usInserted;
    buffer->recNo = -1;
}

void TDataSet::InitRecord(TRecordBuffer *buffer)
{
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::DoOnNewRecord()
{
    Fire(OnNewRecord);
}

bool TDataSet::GetFieldData(const TField *field, const TRecordBuffer *buffer, QVariant &value) const
{
    const int index = field->FieldNo - 1;
    if (index < 0 || size_t(index) >= buffer->values.size())
        return false;
    value = buffer->values[size_t(index)];
    return !VarIsNull(value);
}

void TDataSet::SetFieldData(TField *field, TRecordBuffer *buffer, const QVariant &value)
{
    const int index = field->FieldNo - 1;
    if (index < 0)
        return;
    if (size_t(index) >= buffer->values.size())
        buffer->values.resize(size_t(index) + 1);
    buffer->values[size_t(index)] = value;
}

TRecordBuffer *TDataSet::ActiveBuffer() const
{
    if (m_buffers.empty() || m_activeRecord < 0 || size_t(m_activeRecord) >= m_buffers.size())
        return nullptr;
    return m_buffers[size_t(m_activeRecord)].get();
}

void TDataSet::SetActiveRecord(int index)
{
    if (index >= 0 && index < std::max(m_recordCount, 1))
        m_activeRecord = index;
}

TRecordBuffer *TDataSet::GetStateBuffer(TDataSetState) const
{
    return IsEmpty() ? nullptr : ActiveBuffer();
}

TRecordBuffer *TDataSet::GetActiveRecBuf() const
{
    switch (m_state) {
    case dsBrowse:
        return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
        return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc:
    case dsFilter:
        return m_calcBuffer;
    case dsOldValue:
    case dsCurValue:
    case dsNewValue:
        return GetStateBuffer(m_state);
    default:
        return nullptr;
    }
}

QVariant TDataSet::DataConvert(const TField *field, const QVariant &value, bool toNative) const
{
    return toNative && !VarIsNull(value) ? field->ConvertValue(value) : value;
}

QVariant TDataSet::GetFieldValue(const TField *field) const
{
    const TRecordBuffer *buffer = GetActiveRecBuf();
    if (!buffer)
        return {};
    if (field->m_calcIndex >= 0) {
        if (size_t(field->m_calcIndex) < buffer->calc.size())
            return buffer->calc[size_t(field->m_calcIndex)];
        return {};
    }
    QVariant value;
    if (!GetFieldData(field, buffer, value))
        return {};
    return DataConvert(field, value, false);
}

void TDataSet::SetFieldValue(TField *field, const QVariant &value)
{
    if (field->Calculated()) {
        if (m_state != dsCalcFields && m_state != dsInternalCalc)
            DatabaseError(kNotEditing, Name);
        TRecordBuffer *buffer = GetActiveRecBuf();
        if (buffer && field->m_calcIndex >= 0) {
            if (size_t(field->m_calcIndex) >= buffer->calc.size())
                buffer->calc.resize(size_t(field->m_calcIndex) + 1);
            buffer->calc[size_t(field->m_calcIndex)] = value;
        }
        return;
    }
    const bool editing = m_state == dsEdit || m_state == dsInsert;
    if (!editing && m_state != dsSetKey && m_state != dsNewValue && m_state != dsFilter)
        DatabaseError(kNotEditing, Name);
    if (editing) {
        field->CheckReadOnly();
        field->Validate(value);
    }
    TRecordBuffer *buffer = GetActiveRecBuf();
    if (!buffer)
        DatabaseError(kNotEditing, Name);
    SetFieldData(field, buffer, value);
    if (editing) {
        field->Change();
        DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
    }
}

QVariant TDataSet::GetStateFieldValue(TDataSetState state, const TField *field) const
{
    auto *self = const_cast<TDataSet *>(this);
    const TDataSetState saved = self->SetTempState(state);
    Finally restore([&] { self->RestoreState(saved); });
    return field->Value();
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField *field, const QVariant &value)
{
    const TDataSetState saved = SetTempState(state);
    Finally restore([&] { RestoreState(saved); });
    field->SetValue(value);
}

std::unique_ptr<QIODevice> TDataSet::CreateBlobStream(TField *field, TBlobStreamMode mode)
{
    if (mode != bmRead && !IsEditState(m_state))
        DatabaseError(kNotEditing, Name);
    return std::make_unique<BlobBufferStream>(field, mode);
}

// ---- calculated fields ----------------------------------------------------

void TDataSet::ClearCalcFields(TRecordBuffer *buffer)
{
    buffer->calc.assign(size_t(m_calcCount), QVariant());
}

void TDataSet::GetCalcFields(TRecordBuffer *buffer)
{
    if (m_calcCount == 0 || !buffer)
        return;
    TRecordBuffer *savedCalc = m_calcBuffer;
    const TDataSetState saved = SetTempState(dsCalcFields);
    m_calcBuffer = buffer;
    Finally restore([&] {
        m_calcBuffer = savedCalc;
        RestoreState(saved);
    });
    ClearCalcFields(buffer);
    CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer *)
{
    for (const auto &field : m_fields.m_fields) {
        if (field->FieldKind != fkLookup || !field->LookupDataSet || !field->LookupDataSet->Active())
            continue;
        QVariantList keys;
        for (TField *key : FieldList(field->KeyFields))
            keys.append(key->Value());
        const QVariant keyValue = keys.size() == 1 ? keys.first() : QVariant(keys);
        field->SetValue(
            field->LookupDataSet->Lookup(field->LookupKeyFields, keyValue, field->LookupResultField));
    }
    if (AutoCalcFields || m_state == dsCalcFields)
        DoOnCalcFields();
}

// ---- record buffers -------------------------------------------------------

void TDataSet::SetBufListSize(int value)
{
    const size_t n = size_t(std::max(value, 0));
    while (m_buffers.size() > n)
        m_buffers.pop_back();
    while (m_buffers.size() < n)
        m_buffers.push_back(AllocRecordBuffer());
}

void TDataSet::UpdateBufferCount()
{
    if (!IsCursorOpen())
        return;
    int maxCount = 1;
    for (TDataSource *source : m_dataSources)
        for (TDataLink *link : source->m_links)
            maxCount = std::max(maxCount, link->m_bufferCount);
    SetBufferCount(maxCount);
}

void TDataSet::SetBufferCount(int value)
{
    constexpr int kMaxBufferCount = 1024;
    value = std::clamp(value, 1, kMaxBufferCount);
    if (value == m_bufferCount)
        return;
    int delta = 0;
    if (value < m_recordCount) {
        // Keep the active record: drop records in front of it first.
        const int dropFront = std::max(0, m_activeRecord - (value - 1));
        for (int i = 0; i < dropFront; ++i)
            MoveBuffer(0, int(m_buffers.size()) - 1);
        m_activeRecord -= dropFront;
        m_recordCount = std::min(m_recordCount - dropFront, value);
        delta = -dropFront;
        CursorPosChanged();
    }
    // The spare buffer sits right behind the last record; never drop a
    // buffer that holds a record.
    SetBufListSize(value + 1);
    m_bufferCount = value;
    // While opening the cursor stands before the first record; later the
    // buffered records say where it is. An empty open dataset has nothing
    // to add.
    if (m_state == dsOpening || (Active() && m_recordCount > 0)) {
        GetNextRecords();
        if (m_recordCount < m_bufferCount && !m_bof)
            delta += GetPriorRecords();
    }
    for (TDataSource *source : m_dataSources)
        for (TDataLink *link : source->m_links)
            if (link->m_active) {
                link->m_firstRecord += delta;
                link->UpdateRange();
            }
}

void TDataSet::MoveBuffer(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    auto buffer = std::move(m_buffers[size_t(curIndex)]);
    m_buffers.erase(m_buffers.begin() + curIndex);
    m_buffers.insert(m_buffers.begin() + newIndex, std::move(buffer));
}

void TDataSet::ClearBuffers()
{
    m_recordCount = 0;
    m_activeRecord = 0;
    m_currentRecord = -1;
    m_bof = true;
    m_eof = true;
}

void TDataSet::ActivateBuffers()
{
    m_recordCount = 1;
    m_activeRecord = 0;
    m_currentRecord = 0;
    m_bof = false;
    m_eof = false;
}

void TDataSet::SetCurrentRecord(int index)
{
    if (m_currentRecord == index)
        return;
    TRecordBuffer *buffer = m_buffers[size_t(index)].get();
    switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
        InternalSetToRecord(buffer);
        break;
    case bfBOF:
        InternalFirst();
        break;
    case bfEOF:
        InternalLast();
        break;
    }
    m_currentRecord = index;
}

void TDataSet::UpdateCursorPos()
{
    if (m_recordCount > 0)
        SetCurrentRecord(m_activeRecord);
}

bool TDataSet::RecordAccepted(TRecordBuffer *buffer)
{
    TRecordBuffer *savedCalc = m_calcBuffer;
    const TDataSetState saved = SetTempState(dsFilter);
    m_calcBuffer = buffer;
    Finally restore([&] {
        m_calcBuffer = savedCalc;
        RestoreState(saved);
    });
    return FilterRecord(buffer);
}

bool TDataSet::FilterRecord(TRecordBuffer *)
{
    bool accept = true;
    if (OnFilterRecord)
        OnFilterRecord(this, accept);
    return accept;
}

void TDataSet::DoBeforePost()
{
    Fire(BeforePost);
}

void TDataSet::DoBeforeInsert()
{
    Fire(BeforeInsert);
}

void TDataSet::DoAfterOpen()
{
    Fire(AfterOpen);
}

void TDataSet::DoOnCalcFields()
{
    Fire(OnCalcFields);
}

bool TDataSet::GetNextRecord()
{
    TGetMode mode = gmNext;
    if (m_recordCount > 0) {
        SetCurrentRecord(m_recordCount - 1);
        if (m_state == dsInsert && m_currentRecord == m_activeRecord &&
            GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    TRecordBuffer *spare = m_buffers[size_t(m_recordCount)].get();
    TGetResult result = GetRecord(spare, mode, true);
    while (result == grOK && HasFilter() && !RecordAccepted(spare))
        result = GetRecord(spare, gmNext, true);
    if (result == grOK) {
        GetCalcFields(spare);
        if (m_recordCount == 0)
            ActivateBuffers();
        else if (m_recordCount < m_bufferCount)
            ++m_recordCount;
        else
            MoveBuffer(0, m_recordCount);
        m_currentRecord = m_recordCount - 1;
        return true;
    }
    CursorPosChanged();
    return false;
}

bool TDataSet::GetPriorRecord()
{
    CheckBiDirectional();
    if (m_recordCount > 0)
        SetCurrentRecord(0);
    TRecordBuffer *spare = m_buffers[size_t(m_recordCount)].get();
    TGetResult result = GetRecord(spare, gmPrior, true);
    while (result == grOK && HasFilter() && !RecordAccepted(spare))
        result = GetRecord(spare, gmPrior, true);
    if (result == grOK) {
        GetCalcFields(spare);
        if (m_recordCount == 0) {
            ActivateBuffers();
        } else {
            MoveBuffer(m_recordCount, 0);
            if (m_recordCount < m_bufferCount) {
                ++m_recordCount;
                ++m_activeRecord;
            }
        }
        m_currentRecord = 0;
        return true;
    }
    CursorPosChanged();
    return false;
}

int TDataSet::GetNextRecords()
{
    int result = 0;
    while (m_recordCount < m_bufferCount && GetNextRecord())
        ++result;
    return result;
}

int TDataSet::GetPriorRecords()
{
    int result = 0;
    while (m_recordCount < m_bufferCount && GetPriorRecord())
        ++result;
    return result;
}

// ---- navigation -----------------------------------------------------------

void TDataSet::First()
{
    CheckBrowseMode();
    Fire(BeforeScroll);
    ClearBuffers();
    {
        Finally done([&] {
            m_bof = true;
            DataEvent(deDataSetChange, 0);
        });
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    }
    Fire(AfterScroll);
}

void TDataSet::Last()
{
    CheckBiDirectional();
    CheckBrowseMode();
    Fire(BeforeScroll);
    ClearBuffers();
    {
        Finally done([&] {
            m_eof = true;
            DataEvent(deDataSetChange, 0);
        });
        InternalLast();
        GetPriorRecord();
        GetPriorRecords();
    }
    Fire(AfterScroll);
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int result = 0;
    Fire(BeforeScroll);
    if ((distance > 0 && !m_eof) || (distance < 0 && !m_bof)) {
        m_bof = false;
        m_eof = false;
        int scrollDistance = 0;
        {
            Finally done([&] { DataEvent(deDataSetScroll, scrollDistance); });
            if (distance > 0) {
                while (distance > 0) {
                    if (m_activeRecord < m_recordCount - 1) {
                        ++m_activeRecord;
                    } else {
                        const int shift = m_recordCount < m_bufferCount ? 0 : 1;
                        if (GetNextRecord()) {
                            scrollDistance -= shift;
                            if (m_activeRecord < m_recordCount - 1)
                                ++m_activeRecord;
                        } else {
                            m_eof = true;
                            break;
                        }
                    }
                    --distance;
                    ++result;
                }
            } else {
                while (distance < 0) {
                    if (m_activeRecord > 0) {
                        --m_activeRecord;
                    } else {
                        const int shift = m_recordCount < m_bufferCount ? 0 : 1;
                        if (GetPriorRecord()) {
                            scrollDistance += shift;
                            if (m_activeRecord > 0)
                                --m_activeRecord;
                        } else {
                            m_bof = true;
                            break;
                        }
                    }
                    ++distance;
                    --result;
                }
            }
        }
        Fire(AfterScroll);
    }
    return result;
}

void TDataSet::Resync(TResyncMode mode)
{
    TRecordBuffer *spare = m_buffers[size_t(m_recordCount)].get();
    if (mode & rmExact) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK)
            DatabaseError(kRecordNotFound, Name);
    } else if (GetRecord(spare, gmCurrent, false) != grOK &&
               GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    if (HasFilter() && !RecordAccepted(spare)) {
        // The record no longer passes the filter: settle on a neighbour.
        TGetResult r = GetRecord(spare, gmNext, false);
        while (r == grOK && !RecordAccepted(spare))
            r = GetRecord(spare, gmNext, false);
        if (r != grOK) {
            r = GetRecord(spare, gmPrior, false);
            while (r == grOK && !RecordAccepted(spare))
                r = GetRecord(spare, gmPrior, false);
        }
        if (r != grOK) {
            ClearBuffers();
            DataEvent(deDataSetChange, 0);
            return;
        }
    }
    GetCalcFields(spare);
    int count = (mode & rmCenter) ? (m_bufferCount - 1) / 2 : m_activeRecord;
    MoveBuffer(m_recordCount, 0);
    ActivateBuffers();
    Finally done([&] { DataEvent(deDataSetChange, 0); });
    while (count > 0 && GetPriorRecord())
        --count;
    GetNextRecords();
    GetPriorRecords();
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    switch (m_state) {
    case dsEdit:
    case dsInsert:
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

// ---- bookmarks ------------------------------------------------------------

TBookmark TDataSet::Bookmark() const
{
    if (!Active() || IsEmpty())
        return {};
    const TRecordBuffer *buffer = ActiveBuffer();
    if (!buffer || GetBookmarkFlag(buffer) != bfCurrent)
        return {};
    return GetBookmarkData(buffer);
}

void TDataSet::SetBookmark(const TBookmark &bookmark)
{
    CheckBrowseMode();
    Fire(BeforeScroll);
    InternalGotoBookmark(bookmark);
    Resync(rmExact | rmCenter);
    Fire(AfterScroll);
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark) const
{
    return !bookmark.isEmpty();
}

int TDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b) const
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void TDataSet::InternalSetToRecord(TRecordBuffer *buffer)
{
    InternalGotoBookmark(GetBookmarkData(buffer));
}

void TDataSet::InternalGotoBookmark(const TBookmark &)
{
    DatabaseError(kNoBookmarks, Name);
}

// ---- editing --------------------------------------------------------------

void TDataSet::Edit()
{
    if (IsEditState(m_state))
        return;
    if (m_recordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (!GetCanModify())
        DatabaseError(kDataSetReadOnly, Name);
    Fire(BeforeEdit);
    CheckOperation([this] { InternalEdit(); });
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    Fire(AfterEdit);
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    if (!GetCanModify())
        DatabaseError(kDataSetReadOnly, Name);
    DoBeforeInsert();
    Fire(BeforeScroll);
}

void TDataSet::EndInsertAppend()
{
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    m_modified = false;
    DataEvent(deDataSetChange, 0);
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    const TBookmark oldCurrent = Bookmark();
    MoveBuffer(m_recordCount, m_activeRecord);
    TRecordBuffer *buffer = ActiveBuffer();
    InitRecord(buffer);
    if (m_recordCount == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else
        SetBookmarkData(buffer, oldCurrent);
    if (m_recordCount < m_bufferCount)
        ++m_recordCount;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer *buffer = m_buffers[0].get();
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    m_recordCount = 1;
    m_bof = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::CheckRequiredFields()
{
    for (const auto &field : m_fields.m_fields) {
        if (field->FieldKind != fkData || !field->Required || field->ReadOnly)
            continue;
        if (field->IsNull()) {
            TField *f = field.get();
            DataEvent(deFocusControl, reinterpret_cast<qintptr>(&f));
            DatabaseError(kFieldRequired.arg(field->DisplayName()), Name);
        }
    }
}

void TDataSet::UpdateRecord()
{
    if (!IsEditState(m_state) && m_state != dsSetKey)
        DatabaseError(kNotEditing, Name);
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::Post()
{
    UpdateRecord();
    if (!IsEditState(m_state))
        return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    CheckRequiredFields();
    UpdateCursorPos();
    RunWrite([this] { CheckOperation([this] { InternalPost(); }); });
    SetState(dsBrowse);
    Resync(0);
    Fire(AfterPost);
}

void TDataSet::Cancel()
{
    if (!IsEditState(m_state))
        return;
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforeCancel);
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(0);
    Fire(AfterCancel);
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert || m_state == dsSetKey) {
        Cancel();
        return;
    }
    if (m_recordCount == 0)
        DatabaseError(kDataSetEmpty, Name);
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    UpdateCursorPos();
    RunWrite([this] { CheckOperation([this] { InternalDelete(); }); });
    SetState(dsBrowse);
    Resync(0);
    Fire(AfterDelete);
    Fire(AfterScroll);
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    Fire(BeforeRefresh);
    UpdateCursorPos();
    InternalRefresh();
    Resync(0);
    Fire(AfterRefresh);
}

void TDataSet::InsertOrAppendRecord(const QVariantList &values, bool append)
{
    if (append)
        Append();
    else
        Insert();
    try {
        for (int i = 0; i < values.size() && i < m_fields.Count(); ++i)
            if (values[i].isValid())
                m_fields[i]->SetValue(values[i]);
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

TUpdateStatus TDataSet::UpdateStatus() const
{
    if (!Active() || IsEmpty())
        return usUnmodified;
    const TRecordBuffer *buffer = ActiveBuffer();
    return buffer ? buffer->updateStatus : usUnmodified;
}

void TDataSet::CheckOperation(const std::function<void()> &operation)
{
    operation();
}

void TDataSet::RunWrite(const std::function<void()> &write)
{
    if (AroundWrite)
        AroundWrite(write);
    else
        write();
}

void TDataSet::WriteBatch(const std::function<void()> &writes)
{
    RunWrite(writes);
}

void TDataSet::InternalPost()
{
    DatabaseError(kNotSupported, Name);
}

void TDataSet::InternalDelete()
{
    DatabaseError(kNotSupported, Name);
}

void TDataSet::InternalAddRecord(TRecordBuffer *, bool)
{
    DatabaseError(kNotSupported, Name);
}

// ---- filters and searching ------------------------------------------------

void TDataSet::SetFilterText(const QString &text)
{
    m_filterText = text;
    if (Active() && m_filtered) {
        CheckBrowseMode();
        First();
    }
}

void TDataSet::SetFiltered(bool value)
{
    if (m_filtered == value)
        return;
    m_filtered = value;
    if (Active()) {
        CheckBrowseMode();
        First();
    }
}

void TDataSet::SetFilterOptions(TFilterOptions value)
{
    m_filterOptions = value;
    if (Active() && m_filtered) {
        CheckBrowseMode();
        First();
    }
}

bool TDataSet::FindRecord(bool restart, bool goForward)
{
    CheckBrowseMode();
    m_found = false;
    if ((!OnFilterRecord && !HasFilter()) || IsEmpty())
        return false;
    TRecordBuffer *spare = m_buffers[size_t(m_recordCount)].get();
    if (restart) {
        CursorPosChanged();
        if (goForward)
            InternalFirst();
        else
            InternalLast();
    } else {
        UpdateCursorPos();
    }
    const TGetMode mode = goForward ? gmNext : gmPrior;
    TBookmark found;
    for (TGetResult r = GetRecord(spare, mode, false); r == grOK; r = GetRecord(spare, mode, false)) {
        GetCalcFields(spare);
        if (RecordAccepted(spare)) {
            found = GetBookmarkData(spare);
            break;
        }
    }
    CursorPosChanged();
    if (found.isEmpty()) {
        UpdateCursorPos();
        return false;
    }
    SetBookmark(found);
    m_found = true;
    return true;
}

static bool valuesMatch(const TField *field, const QVariant &stored, const QVariant &key,
                        TLocateOptions options)
{
    if (VarIsNull(stored) || VarIsNull(key))
        return VarIsNull(stored) && VarIsNull(key);
    const bool text = stored.typeId() == QMetaType::QString;
    if (text)
        return textEqual(stored.toString(), VarToStr(key), options & loCaseInsensitive,
                         options & loPartialKey);
    QVariant converted;
    try {
        converted = field->ConvertValue(key);
    } catch (const EConvertError &) {
        return false;
    }
    return QVariant::compare(stored, converted) == QPartialOrdering::Equivalent;
}

QVariant TDataSet::BufferValue(const TField *field, const TRecordBuffer *buffer) const
{
    QVariant value;
    if (field->m_calcIndex >= 0)
        value = buffer->calc[size_t(field->m_calcIndex)];
    else
        GetFieldData(field, buffer, value);
    return value;
}

TRecordBuffer *TDataSet::ScanForKeys(const QList<TField *> &fields, const QVariantList &values,
                                     TLocateOptions options)
{
    // Reads through the spare buffer so that the visible records stay put.
    TRecordBuffer *spare = m_buffers[size_t(m_recordCount)].get();
    CursorPosChanged();
    InternalFirst();
    for (TGetResult r = GetRecord(spare, gmNext, false); r == grOK; r = GetRecord(spare, gmNext, false)) {
        if (HasFilter() && !RecordAccepted(spare))
            continue;
        GetCalcFields(spare);
        bool match = true;
        for (int i = 0; i < fields.size() && match; ++i)
            match = valuesMatch(fields[i], BufferValue(fields[i], spare), values[i], options);
        if (match)
            return spare;
    }
    return nullptr;
}

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const QList<TField *> fields = FieldList(keyFields);
    const QVariantList values = fields.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (values.size() != fields.size())
        DatabaseError(QStringLiteral("キー項目とキー値の数が一致しません。"), Name);
    if (IsEmpty())
        return false;
    const TRecordBuffer *match = ScanForKeys(fields, values, options);
    const TBookmark found = match ? GetBookmarkData(match) : TBookmark();
    CursorPosChanged();
    if (found.isEmpty()) {
        UpdateCursorPos();
        return false;
    }
    SetBookmark(found);
    return true;
}

QVariant TDataSet::Lookup(const QString &keyFields, const QVariant &keyValues,
                          const QString &resultFields)
{
    CheckBrowseMode();
    const QList<TField *> fields = FieldList(keyFields);
    const QList<TField *> results = FieldList(resultFields);
    const QVariantList values = fields.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (values.size() != fields.size() || IsEmpty())
        return {};
    QVariant result;
    if (const TRecordBuffer *match = ScanForKeys(fields, values, 0)) {
        if (results.size() == 1) {
            result = BufferValue(results.first(), match);
        } else {
            QVariantList list;
            for (TField *f : results)
                list.append(BufferValue(f, match));
            result = list;
        }
    }
    CursorPosChanged();
    UpdateCursorPos();
    return result;
}

// ---- notification ---------------------------------------------------------

void TDataSet::DisableControls()
{
    if (m_disableCount == 0) {
        m_disableState = m_state;
        m_enableEvent = deDataSetChange;
    }
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        if (m_disableState != m_state)
            DataEvent(deUpdateState, 0);
        if (m_disableState != dsInactive && m_state != dsInactive)
            DataEvent(m_enableEvent, 0);
    }
}

void TDataSet::DataEvent(TDataEvent event, qintptr info)
{
    if (event == deFieldChange) {
        auto *field = reinterpret_cast<TField *>(info);
        if (field && (field->FieldKind == fkData || field->FieldKind == fkInternalCalc))
            m_modified = true;
        if (m_state != dsSetKey && AutoCalcFields && m_calcCount > 0)
            GetCalcFields(ActiveBuffer());
    }
    if (m_disableCount == 0) {
        NotifyLinks(event, info);
    } else if ((event == deUpdateState && m_state == dsInactive) || event == deLayoutChange) {
        m_enableEvent = deLayoutChange;
    }
}

void TDataSet::NotifyLinks(TDataEvent event, qintptr info)
{
    // A handler may detach a source while we walk the list.
    const std::vector<TDataSource *> sources = m_dataSources;
    for (TDataSource *source : sources)
        if (std::find(m_dataSources.begin(), m_dataSources.end(), source) != m_dataSources.end())
            source->DataEvent(event, info);
}

bool TDataSet::IsLinkedTo(const TDataSource *source) const
{
    while (source) {
        const TDataSet *dataSet = source->DataSet();
        if (!dataSet)
            break;
        if (dataSet == this)
            return true;
        source = dataSet->DataSource();
    }
    return false;
}

} // namespace vn::db
