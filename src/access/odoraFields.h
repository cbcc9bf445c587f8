#pragma once

// Described select-list columns and the field definitions made of them; the
// blob streams over a field's value in the row store; the base of the update
// objects.

#include "access/dbfields.h"
#include "access/dbtypes.h"
#include "access/odoraRowStore.h"
#include "access/odoraStatement.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

namespace vn::access
{

class TOCIDataFormat;

// One described select-list column.
struct TOCIFieldDef {
    QString Name;
    bool Nullable = true;
    TOCIVarDataType DataType = otUnknown;
    int DataSize = 0;
    int Scale = 0;
    int Precision = 0;
    int Position = 0; // 1-based
    // The data type code the server described (OCI_ATTR_DATA_TYPE).
    int ServerType = 0;
    // A text column of character length semantics: its length in
    // characters (DataSize stays its bytes); 0 for byte semantics.
    int CharLength = 0;
    // A text column of the national character set (NCHAR, NVARCHAR2), as
    // far as the server tells.
    bool National = false;
};

// What building the dataset's field definitions found out.
struct TOCIFieldDefsInfo {
    bool HasLobs = false;
    int RowIdPosition = 0; // of the first ROWID column; 0 for none
};

class TOCIFieldDefs
{
public:
    TOCIFieldDef &Add();
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    const TOCIFieldDef &GetItems(int index) const { return m_items.at(std::size_t(index)); }
    TOCIFieldDef &GetItems(int index) { return m_items.at(std::size_t(index)); }
    // Null when no definition has that position.
    const TOCIFieldDef *FindByPosition(int position) const;

    // Clears the list and fills it from the described statement, mapping the
    // types under the data format (or the default switches without one).
    void Describe(TOCIStatement &statement, const TOCIDataFormat *format);
    // The dataset's field definitions, in order, with names made unique.
    TOCIFieldDefsInfo BuildFieldDefs(db::TFieldDefs &defs) const;

private:
    std::vector<TOCIFieldDef> m_items;
};

// ---------------------------------------------------------------------------
// Blob streams of fields

// What a blob stream needs of the dataset whose field it reads or writes.
// Datasets of the layer implement it.
class TOCIBlobHost
{
public:
    virtual ~TOCIBlobHost() = default;
    virtual bool BlobActive() const = 0;
    virtual db::TDataSetState BlobState() const = 0;
    virtual TOCICursor *BlobRowStore() = 0;
    // The row of the current record buffer; null when there is none.
    virtual const void *BlobRow() = 0;
    // The select-list position of the field's column (0 for none).
    virtual int BlobColumn(const db::TField *field) = 0;
    virtual TOCIService *BlobService() = 0;
    // The field's value changed: it is marked modified and the data event
    // deFieldChange goes out.
    virtual void BlobFieldChanged(db::TField *field) = 0;
};

// LONG, LONG RAW and other values held in the row, read into memory and
// stored back by Commit (or, failing that, when the stream goes).
class TOCILongStream : public QBuffer
{
public:
    TOCILongStream(db::TField *field, TOCIBlobHost *host, db::TBlobStreamMode mode);
    // Stores a pending change; a failure is shown, not raised.
    ~TOCILongStream() override;

    bool Modified() const { return m_modified; }
    db::TBlobStreamMode Mode() const { return m_mode; }
    void SetSize(qint64 size);
    // Stores the contents into the row now; raises when that fails, so that
    // a caller learns of a lost value.
    void Commit();

protected:
    qint64 writeData(const char *data, qint64 length) override;

private:
    void checkWritable() const;
    db::TField *m_field;
    TOCIBlobHost *m_host;
    db::TBlobStreamMode m_mode;
    const void *m_row = nullptr;
    int m_column = 0;
    bool m_ready = false;
    bool m_modified = false;
};

// A stream over a LOB or file locator. Positions, sizes and counts are in
// the LOB's own unit: characters for a CLOB as the server counts them
// (UTF-16 code units, two for an emoji), bytes otherwise (OCI's offsets
// count characters, so a byte position would go wrong on the first
// multi-byte character).
class TOCILOBStream
{
public:
    enum TSeekOrigin { soBeginning, soCurrent, soEnd };

    virtual ~TOCILOBStream();
    TOCILOBStream(const TOCILOBStream &) = delete;
    TOCILOBStream &operator=(const TOCILOBStream &) = delete;

    bool IsNull();
    bool IsCharacter() const { return m_character; }
    qint64 Position() const { return m_position; }
    bool Modified() const { return m_modified; }
    TOCILobLocator *Locator() const { return m_locator.get(); }

    // Up to `count` units from the position; fewer at the end.
    QByteArray Read(qint64 count);
    // Bytes (UTF-8 text for a CLOB) written at the position; returns the
    // units written.
    virtual qint64 Write(const QByteArray &data);
    qint64 Seek(qint64 offset, TSeekOrigin origin);
    qint64 Size();
    virtual void SetSize(qint64 size);
    void Truncate();
    // From another LOB stream the locator is copied; from a device its whole
    // contents are written.
    void Assign(TOCILOBStream &source);
    void Assign(QIODevice &source);
    // Passes the null state back to the row and closes the locator; raises on
    // failure (the destructor does it too, showing instead of raising).
    void Finish();

protected:
    TOCILOBStream(db::TField *field, TOCIBlobHost *host, db::TBlobStreamMode mode, bool file);
    void EnsureOpen();
    void CheckWritable();

    db::TField *m_field;
    TOCIBlobHost *m_host;
    db::TBlobStreamMode m_mode;
    std::unique_ptr<TOCILobLocator> m_locator;
    const void *m_row = nullptr;
    int m_column = 0;
    qint64 m_position = 0;
    bool m_modified = false;
    bool m_file = false;
    bool m_character = false;
    bool m_finished = false;
};

// CLOB and BLOB values: readable and writable.
class TOCIILOBStream : public TOCILOBStream
{
public:
    TOCIILOBStream(db::TField *field, TOCIBlobHost *host, db::TBlobStreamMode mode);
    qint64 Write(const QByteArray &data) override;
    void SetSize(qint64 size) override;
};

// BFILE and CFILE values: read only.
class TOCIFILEStream : public TOCILOBStream
{
public:
    TOCIFILEStream(db::TField *field, TOCIBlobHost *host, db::TBlobStreamMode mode);
};

// A LOB stream as a device, for the callers that read and write devices
// (CreateBlobStream). A BLOB or BFILE is a random-access device of bytes; a
// CLOB is a sequential device of its UTF-8 text, written from its current
// position (a multi-byte character split between two writes is kept until it
// is whole).
class TOCILOBDevice : public QIODevice
{
public:
    explicit TOCILOBDevice(std::unique_ptr<TOCILOBStream> stream);
    ~TOCILOBDevice() override;

    TOCILOBStream &Stream() const { return *m_stream; }
    bool isSequential() const override { return m_stream->IsCharacter(); }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    // Writes what is pending and finishes the stream; raises on failure.
    void close() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 length) override;

private:
    std::unique_ptr<TOCILOBStream> m_stream;
    QByteArray m_readAhead; // CLOB text read but not yet delivered
    QByteArray m_partial;   // the start of a character not yet written
};

// ---------------------------------------------------------------------------
// Update objects

enum TOCISQLKind { skLock, skUnlock, skUpdate, skInsert, skDelete, skRefresh };

// What an update object needs of the dataset it writes for.
class TOCIUpdateTarget
{
public:
    virtual ~TOCIUpdateTarget() = default;
    virtual TOCICursor *UpdateRowStore() = 0;
    // The stored row the active record buffer shows; null when none.
    virtual const void *UpdateBufferRow() = 0;
    // The lock mark of the record being written: the row being applied
    // while the store applies, else the buffer's row. False when there is
    // no row to keep a mark on.
    virtual bool UpdateRowLocked(bool &locked);
    virtual void SetUpdateRowLocked(bool locked);
    // Refuses while the dataset holds unwritten changes.
    virtual void CheckUpdateHandling() = 0;
    virtual void UpdateObjectGone(class TOCIUpdateObject *object) = 0;
};

// The base of the objects that write a dataset's changes to the server.
class TOCIUpdateObject
{
public:
    TOCIUpdateObject() = default;
    virtual ~TOCIUpdateObject();
    TOCIUpdateObject(const TOCIUpdateObject &) = delete;
    TOCIUpdateObject &operator=(const TOCIUpdateObject &) = delete;

    TOCIUpdateTarget *DataSet() const { return m_dataSet; }
    void SetDataSet(TOCIUpdateTarget *dataSet) { m_dataSet = dataSet; }
    db::TUpdateMode UpdateMode() const { return m_updateMode; }
    quint8 ApplyOptions() const { return m_applyOptions; }

    bool Apply(TOCISQLKind kind, quint8 options);
    void CheckDataSet();
    virtual void SetUpdateMode(db::TUpdateMode value) { m_updateMode = value; }
    // The dataset is going away.
    void Notification(TOCIUpdateTarget *removed);

protected:
    virtual bool CanApply(TOCISQLKind kind) = 0;
    virtual bool ApplyKind(TOCISQLKind kind) = 0;
    virtual void Disconnect() = 0;

private:
    TOCIUpdateTarget *m_dataSet = nullptr;
    db::TUpdateMode m_updateMode = db::upWhereAll;
    quint8 m_applyOptions = 0;
};

} // namespace vn::access
