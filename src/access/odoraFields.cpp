#include "access/odoraFields.h"

#include "access/odora.h"
#include "access/odoraFormat.h"
#include "access/odoraParams.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vn::access
{

namespace
{

constexpr const char *kNotEditing = "内部エラー($159)";
constexpr const char *kNotLong = "内部エラー($170)";
constexpr const char *kNotLob = "内部エラー($171)";

[[noreturn]] void fieldError(const char *text)
{
    OCIDBError(QString::fromUtf8(text));
}

[[noreturn]] void readOnly()
{
    fieldError(msg::LobReadOnly);
}

bool isWriteMode(db::TBlobStreamMode mode)
{
    return mode == db::bmWrite || mode == db::bmReadWrite;
}

bool dataOrInternalCalc(const db::TField *field)
{
    return field->FieldKind == db::fkData || field->FieldKind == db::fkInternalCalc;
}

TOCIVarDataType columnType(TOCIBlobHost *host, int column)
{
    TOCICursor *store = host->BlobRowStore();
    if (!store || column < 1 || column > store->GetVarCount())
        return otUnknown;
    TOCIVariable *v = store->GetVars(column);
    return v ? v->DataType() : otUnknown;
}

// The server's character count of UTF-8 text: a CLOB is held in UCS-2, so
// it counts UTF-16 code units, two for a character beyond the Basic
// Multilingual Plane (the one whose UTF-8 form takes four bytes).
qint64 clobUnits(const char *p, qint64 n)
{
    qint64 units = 0;
    for (qint64 i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

// ---------------------------------------------------------------------------
// Field definitions

TOCIFieldDef &TOCIFieldDefs::Add()
{
    m_items.emplace_back();
    return m_items.back();
}

const TOCIFieldDef *TOCIFieldDefs::FindByPosition(int position) const
{
    for (const TOCIFieldDef &d : m_items)
        if (d.Position == position)
            return &d;
    return nullptr;
}

void TOCIFieldDefs::Describe(TOCIStatement &statement, const TOCIDataFormat *format)
{
    Clear();
    const int count = int(statement.ParamCount());
    for (int i = 1; i <= count; ++i) {
        TOCISelectItem item(&statement, i);
        if (format)
            format->ApplyToSelectItem(&item);
        item.Describe();
        const TOCIColumnInfo info = item.Info();
        TOCIFieldDef &d = Add();
        d.Name = item.Name();
        d.Nullable = item.GetIsNull();
        d.DataType = item.GetDataType();
        d.DataSize = item.GetDataSize();
        d.Scale = info.scale;
        d.Precision = info.precision;
        d.Position = i;
        d.ServerType = info.dataType;
        if (d.DataType == otString || d.DataType == otChar) {
            d.National = info.charsetForm && *info.charsetForm == SQLCS_NCHAR;
            // National columns count characters, whatever CHAR_USED says.
            if ((d.National || (info.charUsed && *info.charUsed == 1)) && info.charSize)
                d.CharLength = *info.charSize;
        }
    }
}

TOCIFieldDefsInfo TOCIFieldDefs::BuildFieldDefs(db::TFieldDefs &defs) const
{
    TOCIFieldDefsInfo result;
    for (const TOCIFieldDef &d : m_items) {
        QString name = d.Name;
        for (int n = 1; defs.IndexOf(name) >= 0; ++n)
            name = d.Name + QLatin1Char('_') + QString::number(n);
        int size = 0;
        int precision = 0;
        switch (d.DataType) {
        case otBCD:
        case otNumber:
            size = d.DataSize;
            precision = d.Precision;
            break;
        case otString:
        case otChar:
        case otRaw:
        case otLong:
        case otLongRaw:
            size = d.DataSize;
            break;
        case otCLOB:
        case otBLOB:
        case otCFile:
        case otBFile:
            size = d.DataSize;
            result.HasLobs = true;
            break;
        case otROWID:
            size = 18;
            if (!result.RowIdPosition)
                result.RowIdPosition = d.Position;
            break;
        default:
            break;
        }
        db::TFieldDef &f = defs.Add(name, OCIVarTypeToFieldType(d.DataType), size, !d.Nullable);
        f.Precision = precision;
        f.FieldNo = d.Position;
        if (d.DataType == otChar)
            f.Attributes |= db::faFixed;
    }
    return result;
}

// ---------------------------------------------------------------------------
// TOCILongStream

TOCILongStream::TOCILongStream(db::TField *field, TOCIBlobHost *host, db::TBlobStreamMode mode)
    : m_field(field), m_host(host), m_mode(mode)
{
    if (isWriteMode(mode)) {
        if (field->ReadOnly)
            readOnly();
        if (!db::IsEditState(host->BlobState()))
            fieldError(kNotEditing);
    }
    open(QIODevice::ReadWrite);
    m_row = host->BlobRow();
    if (m_row) {
        if (!dataOrInternalCalc(field))
            fieldError(kNotLong);
        m_column = host->BlobColumn(field);
        switch (columnType(host, m_column)) {
        case otString:
        case otChar:
        case otRaw:
        case otLong:
        case otLongRaw:
        case otROWID:
            break;
        default:
            fieldError(kNotLong);
        }
        if (mode == db::bmRead || mode == db::bmReadWrite) {
            const void *p = nullptr;
            int length = 0;
            if (host->BlobRowStore()->GetDataAddress(m_row, m_column, length, p) && p)
                buffer() = QByteArray(static_cast<const char *>(p), length);
            seek(0);
        }
    }
    m_modified = false;
    m_ready = true;
}

TOCILongStream::~TOCILongStream()
{
    try {
        Commit();
    } catch (const std::exception &e) {
        OCIHandleException(e);
    }
}

void TOCILongStream::checkWritable() const
{
    if (m_mode == db::bmRead)
        readOnly();
}

qint64 TOCILongStream::writeData(const char *data, qint64 length)
{
    checkWritable();
    const qint64 written = QBuffer::writeData(data, length);
    if (m_ready)
        m_modified = true;
    return written;
}

void TOCILongStream::SetSize(qint64 size)
{
    checkWritable();
    buffer().resize(size);
    if (pos() > size)
        seek(size);
    m_modified = true;
}

void TOCILongStream::Commit()
{
    if (!m_ready || !m_modified)
        return;
    m_modified = false;
    if (!m_row)
        return;
    const QByteArray &bytes = buffer();
    m_host->BlobRowStore()->SetData(m_row, m_column, int(bytes.size()), bytes.constData());
    m_host->BlobFieldChanged(m_field);
}

// ---------------------------------------------------------------------------
// TOCILOBStream

TOCILOBStream::TOCILOBStream(db::TField *field, TOCIBlobHost *host, db::TBlobStreamMode mode,
                             bool file)
    : m_field(field), m_host(host), m_mode(mode), m_file(file)
{
    if (!host->BlobActive())
        fieldError(kNotLob);
    m_row = host->BlobRow();
    if (!m_row || host->BlobState() == db::dsInsert) {
        // While inserting, the row has no locator yet: the stream is null.
        m_row = nullptr;
        return;
    }
    if (isWriteMode(mode)) {
        if (field->ReadOnly)
            readOnly();
        if (host->BlobState() != db::dsEdit)
            fieldError(kNotEditing);
    }
    m_column = host->BlobColumn(field);
    const TOCIVarDataType type = columnType(host, m_column);
    if (!dataOrInternalCalc(field) || !OCIIsLobType(type))
        fieldError(kNotLob);
    m_character = type == otCLOB || type == otCFile;
    const void *p = nullptr;
    int length = 0;
    host->BlobRowStore()->GetDataAddress(m_row, m_column, length, p);
    OCILobLocator *locator = nullptr;
    if (p)
        std::memcpy(&locator, p, sizeof locator);
    if (!locator)
        return;
    if (file)
        m_locator = std::make_unique<TOCIExtLocator>(host->BlobService(), locator);
    else
        m_locator = std::make_unique<TOCIIntLocator>(host->BlobService(), locator);
    if (mode == db::bmWrite && !IsNull())
        m_locator->Trim(0);
}

TOCILOBStream::~TOCILOBStream()
{
    try {
        Finish();
    } catch (const std::exception &e) {
        OCIHandleException(e);
    }
}

bool TOCILOBStream::IsNull()
{
    return !m_locator || !m_locator->GetIsInit();
}

void TOCILOBStream::EnsureOpen()
{
    if (!IsNull() && !m_locator->GetIsOpen())
        m_locator->Open(m_mode == db::bmRead);
}

void TOCILOBStream::CheckWritable()
{
    if (IsNull() || m_file || m_mode == db::bmRead)
        readOnly();
}

QByteArray TOCILOBStream::Read(qint64 count)
{
    if (IsNull() || count <= 0)
        return {};
    EnsureOpen();
    // Past the end there is nothing to read; the server would answer "no data".
    const qint64 size = Size();
    if (m_position >= size)
        return {};
    count = std::min(count, size - m_position);
    // Offsets and amounts count the server's characters (UTF-16 units); what
    // comes back is UTF-8, at most three bytes a unit. The server never ends a
    // piece inside a surrogate pair, so fewer units than asked may come.
    QByteArray out(m_character ? count * 3 : count, Qt::Uninitialized);
    ub4 amount = ub4(count);
    m_locator->Read(out.data(), ub4(out.size()), amount, ub4(m_position + 1));
    out.truncate(amount);
    m_position += m_character ? clobUnits(out.constData(), out.size()) : qint64(amount);
    return out;
}

qint64 TOCILOBStream::Write(const QByteArray &)
{
    EnsureOpen();
    CheckWritable();
    return 0;
}

qint64 TOCILOBStream::Size()
{
    if (IsNull())
        return 0;
    ub4 length = 0;
    TOCIService *service = m_host->BlobService();
    auto getLength = OCIEntry(m_locator->api().OCILobGetLength);
    m_locator->Check(service->Poll([&] {
        return getLength(service->svcHandle(), m_locator->errorHandle(), m_locator->locator(),
                         &length);
    }));
    return length;
}

qint64 TOCILOBStream::Seek(qint64 offset, TSeekOrigin origin)
{
    EnsureOpen();
    switch (origin) {
    case soBeginning:
        m_position = offset;
        break;
    case soCurrent:
        m_position += offset;
        break;
    case soEnd:
        m_position = offset + (IsNull() ? 0 : Size());
        break;
    }
    return m_position;
}

void TOCILOBStream::SetSize(qint64)
{
    EnsureOpen();
    CheckWritable();
}

void TOCILOBStream::Truncate()
{
    EnsureOpen();
    CheckWritable();
    SetSize(0);
}

void TOCILOBStream::Assign(TOCILOBStream &source)
{
    if (!m_locator || !isWriteMode(m_mode) || m_file)
        readOnly();
    if (!source.m_locator)
        readOnly();
    m_locator->Assign(*source.m_locator);
    m_position = 0;
    m_modified = true;
    EnsureOpen();
}

void TOCILOBStream::Assign(QIODevice &source)
{
    source.seek(0);
    const QByteArray all = source.readAll();
    Write(all);
}

void TOCILOBStream::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_modified && m_row) {
        if (!m_host->BlobActive())
            fieldError(kNotLob);
        m_host->BlobRowStore()->SetIsNull(m_row, m_column, IsNull());
        m_host->BlobFieldChanged(m_field);
    }
    if (m_locator && m_locator->GetIsInit() && m_locator->GetIsOpen())
        m_locator->Close();
    m_locator.reset();
}

TOCIILOBStream::TOCIILOBStream(db::TField *field, TOCIBlobHost *host, db::TBlobStreamMode mode)
    : TOCILOBStream(field, host, mode, false)
{
}

qint64 TOCIILOBStream::Write(const QByteArray &data)
{
    EnsureOpen();
    CheckWritable();
    if (data.isEmpty())
        return 0;
    // In: the bytes given; out: the units written.
    ub4 amount = ub4(data.size());
    m_locator->Write(data.constData(), ub4(data.size()), amount, ub4(m_position + 1));
    m_position += amount;
    m_modified = true;
    return amount;
}

void TOCIILOBStream::SetSize(qint64 size)
{
    EnsureOpen();
    CheckWritable();
    const qint64 current = Size();
    if (size < current) {
        m_locator->Trim(ub4(size));
    } else if (size > current) {
        // Text grows by a blank; binary data by a zero byte, so that no
        // character appears in it.
        Seek(size - 1, soBeginning);
        const char fill = m_character ? ' ' : '\0';
        ub4 amount = 1;
        m_locator->Write(&fill, 1, amount, ub4(m_position + 1));
        m_position += amount;
    } else {
        return;
    }
    m_modified = true;
}

TOCIFILEStream::TOCIFILEStream(db::TField *field, TOCIBlobHost *host, db::TBlobStreamMode mode)
    : TOCILOBStream(field, host, mode, true)
{
}

// ---------------------------------------------------------------------------
// TOCILOBDevice

TOCILOBDevice::TOCILOBDevice(std::unique_ptr<TOCILOBStream> stream) : m_stream(std::move(stream))
{
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

TOCILOBDevice::~TOCILOBDevice()
{
    try {
        close();
    } catch (const std::exception &e) {
        OCIHandleException(e);
    }
}

qint64 TOCILOBDevice::size() const
{
    return m_stream->IsCharacter() ? bytesAvailable() : m_stream->Size();
}

bool TOCILOBDevice::seek(qint64 pos)
{
    if (m_stream->IsCharacter())
        return false;
    if (!QIODevice::seek(pos))
        return false;
    m_stream->Seek(pos, TOCILOBStream::soBeginning);
    return true;
}

void TOCILOBDevice::close()
{
    if (!isOpen())
        return;
    QIODevice::close();
    if (!m_partial.isEmpty()) {
        // An incomplete character at the end is written as it is.
        const QByteArray rest = std::exchange(m_partial, {});
        m_stream->Write(rest);
    }
    m_stream->Finish();
}

qint64 TOCILOBDevice::readData(char *data, qint64 maxSize)
{
    if (!m_stream->IsCharacter()) {
        const QByteArray got = m_stream->Read(maxSize);
        std::memcpy(data, got.constData(), std::size_t(got.size()));
        return got.size();
    }
    if (m_readAhead.size() < maxSize)
        m_readAhead += m_stream->Read(std::max<qint64>(maxSize, 4096));
    const qint64 n = std::min<qint64>(maxSize, m_readAhead.size());
    std::memcpy(data, m_readAhead.constData(), std::size_t(n));
    m_readAhead.remove(0, n);
    return n;
}

qint64 TOCILOBDevice::writeData(const char *data, qint64 length)
{
    if (!m_stream->IsCharacter())
        return m_stream->Write(QByteArray(data, length)) >= 0 ? length : -1;
    QByteArray bytes = m_partial + QByteArray(data, length);
    // Keep back the bytes of a character whose end has not come yet.
    qsizetype whole = bytes.size();
    qsizetype lead = whole - 1;
    while (lead >= 0 && (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead >= 0) {
        const unsigned char b = static_cast<unsigned char>(bytes[lead]);
        const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (whole - lead < need)
            whole = lead;
    }
    m_partial = bytes.mid(whole);
    if (whole > 0)
        m_stream->Write(bytes.left(whole));
    return length;
}

// ---------------------------------------------------------------------------
// TOCIUpdateObject

TOCIUpdateObject::~TOCIUpdateObject()
{
    if (m_dataSet)
        m_dataSet->UpdateObjectGone(this);
}

namespace
{
// The row a target's lock mark is kept on; false when there is none.
bool markedRow(TOCIUpdateTarget &target, TOCICursor *&store, TOCIRowRef &applied, const void *&row)
{
    store = target.UpdateRowStore();
    if (!store)
        return false;
    applied = store->Applying() ? store->GetCurrentRow() : std::nullopt;
    row = applied ? &*applied : target.UpdateBufferRow();
    return row != nullptr;
}
} // namespace

bool TOCIUpdateTarget::UpdateRowLocked(bool &locked)
{
    TOCICursor *store = nullptr;
    TOCIRowRef applied;
    const void *row = nullptr;
    if (!markedRow(*this, store, applied, row))
        return false;
    locked = store->GetRowLocked(row);
    return true;
}

void TOCIUpdateTarget::SetUpdateRowLocked(bool locked)
{
    TOCICursor *store = nullptr;
    TOCIRowRef applied;
    const void *row = nullptr;
    if (markedRow(*this, store, applied, row))
        store->SetRowLocked(row, locked);
}

bool TOCIUpdateObject::Apply(TOCISQLKind kind, quint8 options)
{
    m_applyOptions = options;
    if (!CanApply(kind))
        return false;
    bool locked = false;
    const bool marked = m_dataSet && m_dataSet->UpdateRowLocked(locked);
    if (marked && ((kind == skLock && locked) || (kind == skUnlock && !locked)))
        return true;
    const bool result = ApplyKind(kind);
    if (marked && (kind == skLock || kind == skUnlock))
        m_dataSet->SetUpdateRowLocked(kind == skLock);
    return result;
}

void TOCIUpdateObject::CheckDataSet()
{
    if (m_dataSet)
        m_dataSet->CheckUpdateHandling();
}

void TOCIUpdateObject::Notification(TOCIUpdateTarget *removed)
{
    if (removed == m_dataSet)
        m_dataSet = nullptr;
}

} // namespace vn::access
