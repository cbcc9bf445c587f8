#include "access/odoraFetch.h"

#include "access/odora.h"
#include "access/odoraStatement.h"

namespace vn::access
{

namespace
{

// An out-of-range fetch setting.
constexpr const char *kBadFetchSetting = "内部エラー($157)";

void checkRange(bool ok)
{
    if (!ok)
        OCIDBErrorFmt(QString::fromUtf8(kBadFetchSetting), {});
}

} // namespace

const TOCIFetchParams *TOCIFetchParams::parent(Flag f) const
{
    if (!m_owner || IsAssigned(f))
        return nullptr;
    return m_owner->InheritedFetchParams();
}

void TOCIFetchParams::Assign(const TOCIFetchParams &source)
{
    if (&source == this)
        return;
    if (source.IsAssigned(fPieceBuffSize))
        SetPieceBuffSize(source.m_pieceBuffSize);
    if (source.IsAssigned(fPieceBuffOwn))
        SetPieceBuffOwn(source.m_pieceBuffOwn);
    if (source.IsAssigned(fRowsetSize))
        SetRowsetSize(source.m_rowsetSize);
    if (source.IsAssigned(fFetchExact))
        SetFetchExact(source.m_fetchExact);
    if (source.IsAssigned(fInrecDataSize))
        SetInrecDataSize(source.m_inrecDataSize);
}

int TOCIFetchParams::PieceBuffSize() const
{
    const TOCIFetchParams *p = parent(fPieceBuffSize);
    return p ? p->PieceBuffSize() : m_pieceBuffSize;
}

void TOCIFetchParams::SetPieceBuffSize(int value)
{
    checkRange(value > 0);
    m_pieceBuffSize = value;
    m_flags |= fPieceBuffSize;
}

bool TOCIFetchParams::PieceBuffOwn() const
{
    const TOCIFetchParams *p = parent(fPieceBuffOwn);
    return p ? p->PieceBuffOwn() : m_pieceBuffOwn;
}

void TOCIFetchParams::SetPieceBuffOwn(bool value)
{
    m_pieceBuffOwn = value;
    m_flags |= fPieceBuffOwn;
}

int TOCIFetchParams::RowsetSize() const
{
    const TOCIFetchParams *p = parent(fRowsetSize);
    return p ? p->RowsetSize() : m_rowsetSize;
}

void TOCIFetchParams::SetRowsetSize(int value)
{
    checkRange(value > 0);
    m_rowsetSize = value;
    m_flags |= fRowsetSize;
}

int TOCIFetchParams::FetchExact() const
{
    const TOCIFetchParams *p = parent(fFetchExact);
    return p ? p->FetchExact() : m_fetchExact;
}

void TOCIFetchParams::SetFetchExact(int value)
{
    checkRange(value >= -1);
    m_fetchExact = value;
    m_flags |= fFetchExact;
}

void TOCIFetchParams::SetFetchAll(bool value)
{
    SetFetchExact(value ? -1 : 0);
    if (value && m_owner)
        m_owner->FetchAllSwitchedOn();
}

int TOCIFetchParams::InrecDataSize() const
{
    const TOCIFetchParams *p = parent(fInrecDataSize);
    return p ? p->InrecDataSize() : m_inrecDataSize;
}

void TOCIFetchParams::SetInrecDataSize(int value)
{
    checkRange(value >= 0);
    m_inrecDataSize = value;
    m_flags |= fInrecDataSize;
}

void TOCIFetchParams::ApplyToVariable(TOCIVariable *variable) const
{
    variable->SetInrecDataSize(InrecDataSize());
}

void TOCIFetchParams::ApplyToStatement(TOCIStatement *statement) const
{
    statement->SetPieceBuffSize(PieceBuffSize());
    statement->SetPieceBuffOwn(PieceBuffOwn());
}

} // namespace vn::access
