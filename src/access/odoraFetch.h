#pragma once

#include <QtGlobal>

namespace vn::access
{

class TOCIFetchParams;
class TOCIDataFormat;
class TOCIStatement;
class TOCIVariable;

// What a settings object asks of the component that owns it. A connection
// follows nobody; a dataset follows its connection's defaults for every
// property it never assigned.
class TOCISettingsOwner
{
public:
    virtual ~TOCISettingsOwner() = default;
    virtual const TOCIFetchParams *InheritedFetchParams() const { return nullptr; }
    virtual const TOCIDataFormat *InheritedDataFormat() const { return nullptr; }
    // One of the type-mapping switches changed (the data event dePropertyChange).
    virtual void DataFormatChanged() {}
    // FetchAll was switched on: a dataset becomes bidirectional.
    virtual void FetchAllSwitchedOn() {}
    virtual bool IsDataSetOwner() const { return false; }
};

// Fetch settings of a connection (its defaults) or of a dataset.
class TOCIFetchParams
{
public:
    enum Flag : quint8 {
        fPieceBuffSize = 1 << 0,
        fPieceBuffOwn = 1 << 1,
        fRowsetSize = 1 << 2,
        fFetchExact = 1 << 3,
        fInrecDataSize = 1 << 5,
    };

    explicit TOCIFetchParams(TOCISettingsOwner *owner = nullptr) : m_owner(owner) {}
    TOCIFetchParams(const TOCIFetchParams &) = delete;
    TOCIFetchParams &operator=(const TOCIFetchParams &) = delete;

    // Copies the properties assigned in the source, each through its setter.
    void Assign(const TOCIFetchParams &source);

    int PieceBuffSize() const;
    void SetPieceBuffSize(int value);
    bool PieceBuffOwn() const;
    void SetPieceBuffOwn(bool value);
    int RowsetSize() const;
    void SetRowsetSize(int value);
    int FetchExact() const;
    void SetFetchExact(int value);
    bool FetchAll() const { return FetchExact() == -1; }
    void SetFetchAll(bool value);
    int InrecDataSize() const;
    void SetInrecDataSize(int value);

    quint8 AssignedFlags() const { return m_flags; }
    bool IsAssigned(Flag f) const { return (m_flags & f) != 0; }
    // Whether the stored form writes the property: only an assigned one.
    bool IsStored(Flag f) const { return IsAssigned(f); }

    void ApplyToVariable(TOCIVariable *variable) const;
    void ApplyToStatement(TOCIStatement *statement) const;

private:
    const TOCIFetchParams *parent(Flag f) const;

    TOCISettingsOwner *m_owner;
    quint8 m_flags = 0;
    int m_pieceBuffSize = 4000;
    bool m_pieceBuffOwn = false;
    int m_rowsetSize = 10;
    int m_fetchExact = 0;
    int m_inrecDataSize = 65535;
};

} // namespace vn::access
